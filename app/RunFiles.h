// The files of one run: every file it reads and every file it writes, from
// whatever source they came (options, the action file played, the
// descriptor's own keys). Nothing is written over a file the run reads or
// another file it writes, and the destinations are checked before the
// render, so a run never fails after its first result was committed.
//
// Two names are the same file when they lead to the same device and inode,
// or when they resolve to the same entry of the same folder (which also
// catches two names of a file that does not exist yet).
#pragma once

#include <string>
#include <vector>

struct RunFile {
  std::string path;
  std::string role;  // "input image", "PSD file (NvPs of look.json)", ...
};

// What went wrong with the files of a run: an exit code and one line.
struct RunFilesProblem {
  int exitCode = 0;
  std::string message;
};

// False with the problem when a written file is the same file as a read one
// (usage) or as another written one (usage), or when a destination cannot
// take a result: its folder is missing or not writable, or it names a folder
// or something else than a regular file (output).
bool CheckRunFiles(const std::vector<RunFile>& reads, const std::vector<RunFile>& writes,
                   RunFilesProblem* problem);

// True when both names lead to the same file, existing or not.
bool SameRunFile(const std::string& a, const std::string& b);

// Opens a file for reading without ever blocking: a FIFO, device, socket or
// folder is refused before it could hang the run ("not a regular file").
// Answers a descriptor (close-on-exec, blocking reads) or -1 with a reason
// that does not repeat the path.
int OpenRegularFile(const std::string& path, std::string* error);
// The same check without keeping the file open.
bool IsRegularReadableFile(const std::string& path, std::string* error);
// Reads a whole regular file.
bool ReadRegularFile(const std::string& path, std::string* content, std::string* error);
