#include "app/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool CreateTemporaryBeside(const std::string& destination, std::string* temporary,
                           std::string* error, size_t maxLength) {
  std::string folder = FolderOf(destination);
  std::string pattern = folder + "/." + NameOf(destination) + ".nuvra-XXXXXX";
  if (maxLength > 0 && pattern.size() > maxLength) pattern = folder + "/.nuvra-XXXXXX";
  if (maxLength > 0 && pattern.size() > maxLength) {
    *error = "the path is too long for a temporary file beside it";
    return false;
  }
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  *temporary = name.data();
  return true;
}

bool FinishTemporary(const std::string& temporary, std::string* error) {
  int fd = open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0 || fchmod(fd, NewFileMode()) != 0) {
    *error = std::string("cannot finish writing: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    DiscardTemporary(temporary);
    return false;
  }
  close(fd);
  return true;
}

bool CommitTemporary(const std::string& temporary, const std::string& destination,
                     std::string* error) {
  if (!FinishTemporary(temporary, error)) return false;
  if (rename(temporary.c_str(), destination.c_str()) != 0) {
    *error = std::string("cannot replace: ") + std::strerror(errno);
    DiscardTemporary(temporary);
    return false;
  }
  return true;
}

void DiscardTemporary(const std::string& temporary) {
  if (!temporary.empty()) unlink(temporary.c_str());
}

bool WriteWholeFile(const std::string& path, const std::string& content, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(content.data(), 1, content.size(), f) == content.size();
  int writeErrno = errno;
  if (f && std::fclose(f) != 0) {
    ok = false;
    writeErrno = errno;
  }
  if (!ok) *error = std::string("cannot write: ") + std::strerror(writeErrno);
  return ok;
}

bool WriteFileSafely(const std::string& destination, const std::string& content,
                     std::string* error) {
  std::string temporary;
  if (!CreateTemporaryBeside(destination, &temporary, error)) return false;
  if (!WriteWholeFile(temporary, content, error)) {
    DiscardTemporary(temporary);
    return false;
  }
  return CommitTemporary(temporary, destination, error);
}

bool PendingOutputs::Add(const std::string& destination, std::string* temporary,
                         std::string* error, size_t maxLength) {
  if (!CreateTemporaryBeside(destination, temporary, error, maxLength)) return false;
  entries_.push_back({*temporary, destination});
  return true;
}

bool PendingOutputs::CommitAll(std::string* error) {
  // Everything that can fail slowly (the flush to disk) comes before the
  // first rename.
  for (Entry& e : entries_)
    if (!FinishTemporary(e.temporary, error)) {
      *error = e.destination + ": " + *error;
      e.temporary.clear();
      DiscardAll();
      return false;
    }
  for (Entry& e : entries_) {
    if (rename(e.temporary.c_str(), e.destination.c_str()) != 0) {
      *error = e.destination + ": cannot replace: " + std::strerror(errno);
      DiscardAll();
      return false;
    }
    e.temporary.clear();
  }
  entries_.clear();
  return true;
}

void PendingOutputs::DiscardAll() {
  for (const Entry& e : entries_) DiscardTemporary(e.temporary);
  entries_.clear();
}
