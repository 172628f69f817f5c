// Writing a result without losing anything: the bytes go to a temporary file
// beside the destination, which replaces the destination only when complete.
#pragma once

#include <string>

// Creates an empty temporary file in the destination's folder; false with a
// reason when the folder cannot take it.
bool CreateTemporaryBeside(const std::string& destination, std::string* temporary,
                           std::string* error);
// Flushes the temporary file to disk, gives it the permissions a new file
// gets and renames it over the destination.
bool CommitTemporary(const std::string& temporary, const std::string& destination,
                     std::string* error);
// Removes a temporary file that is not wanted.
void DiscardTemporary(const std::string& temporary);
// Writes a whole text file through a temporary.
bool WriteFileSafely(const std::string& destination, const std::string& content,
                     std::string* error);
// The folder a path names a file in ("." for a bare name).
std::string FolderOf(const std::string& path);
// True when both names lead to the same existing file.
bool SameFile(const std::string& a, const std::string& b);
