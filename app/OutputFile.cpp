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
                           std::string* error) {
  std::string folder = FolderOf(destination);
  std::string pattern = folder + "/." + NameOf(destination) + ".nuvra-XXXXXX";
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

bool CommitTemporary(const std::string& temporary, const std::string& destination,
                     std::string* error) {
  int fd = open(temporary.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0 || fchmod(fd, NewFileMode()) != 0) {
    *error = std::string("cannot finish writing: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    DiscardTemporary(temporary);
    return false;
  }
  close(fd);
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

bool WriteFileSafely(const std::string& destination, const std::string& content,
                     std::string* error) {
  std::string temporary;
  if (!CreateTemporaryBeside(destination, &temporary, error)) return false;
  FILE* f = std::fopen(temporary.c_str(), "wb");
  bool ok = f && std::fwrite(content.data(), 1, content.size(), f) == content.size();
  int writeErrno = errno;
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    *error = std::string("cannot write: ") + std::strerror(writeErrno);
    DiscardTemporary(temporary);
    return false;
  }
  return CommitTemporary(temporary, destination, error);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
