// Writing a result without losing anything: the bytes go to a temporary file
// beside the destination, which replaces the destination only when complete.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Creates an empty temporary file in the destination's folder (mode 0600,
// a unique name, created exclusively); false with a reason when the folder
// cannot take it. With maxLength, the temporary's path is kept within that
// many bytes (a shorter name is taken when the usual one is too long).
bool CreateTemporaryBeside(const std::string& destination, std::string* temporary,
                           std::string* error, size_t maxLength = 0);
// Flushes the temporary file to disk and gives it the permissions a new file
// gets; on failure the temporary is removed.
bool FinishTemporary(const std::string& temporary, std::string* error);
// FinishTemporary, then renames it over the destination.
bool CommitTemporary(const std::string& temporary, const std::string& destination,
                     std::string* error);
// Removes a temporary file that is not wanted.
void DiscardTemporary(const std::string& temporary);
// Writes the bytes into an existing (temporary) file, replacing its content.
bool WriteWholeFile(const std::string& path, const std::string& content, std::string* error);
// Writes a whole text file through a temporary.
bool WriteFileSafely(const std::string& destination, const std::string& content,
                     std::string* error);
// The folder a path names a file in ("." for a bare name).
std::string FolderOf(const std::string& path);

// The results of a run, each in a temporary beside its destination until
// the run has succeeded: then all are finished first and renamed into place
// one after the other; on any failure (or when nothing is committed) every
// temporary is removed and no destination changes.
class PendingOutputs {
 public:
  PendingOutputs() = default;
  ~PendingOutputs() { DiscardAll(); }
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;

  // A new temporary for the destination (see CreateTemporaryBeside).
  bool Add(const std::string& destination, std::string* temporary, std::string* error,
           size_t maxLength = 0);
  // Finishes and renames every temporary; false with the destination that
  // failed in the message. Temporaries not yet renamed are removed.
  bool CommitAll(std::string* error);
  void DiscardAll();

 private:
  struct Entry {
    std::string temporary, destination;
  };
  std::vector<Entry> entries_;
};
