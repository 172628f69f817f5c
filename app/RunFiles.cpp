#include "app/RunFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/OutputFile.h"
#include "app/ResultCodes.h"

namespace {

// ---------------------------------------------------------------------------
// Who a name is

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool NamesAFolder(const std::string& name) { return name.empty() || name == "." || name == ".."; }

struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string entry;  // the resolved folder and the name in it
};

Identity IdentityOf(const std::string& path) {
  Identity id;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  }
  const std::string name = NameOf(path);
  if (char* folder = realpath(FolderOf(path).c_str(), nullptr)) {
    id.entry = std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/") + name;
    std::free(folder);
  } else {
    // A folder that does not resolve: compare the names as written, made
    // absolute and without "." and "..".
    std::error_code ec;
    id.entry = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) id.entry = path;
  }
  return id;
}

bool SameIdentity(const Identity& a, const Identity& b) {
  if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
  return !a.entry.empty() && a.entry == b.entry;
}

// ---------------------------------------------------------------------------
// Whether a destination can take a result

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

bool DestinationProblem(const RunFile& file, std::string* why) {
  if (NamesAFolder(NameOf(file.path))) {
    *why = "the " + file.role + " names a folder, not a file";
    return true;
  }
  struct stat st;
  if (stat(file.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *why = "the " + file.role + " would replace " + KindOf(st.st_mode) + "; only files are replaced";
    return true;
  }
  const std::string folder = FolderOf(file.path);
  struct stat fs;
  if (stat(folder.c_str(), &fs) != 0) {
    *why = "cannot write into " + folder + ": " + std::strerror(errno);
    return true;
  }
  if (!S_ISDIR(fs.st_mode)) {
    *why = "cannot write into " + folder + ": not a folder";
    return true;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *why = "cannot write into " + folder + ": " + std::strerror(errno);
    return true;
  }
  return false;
}

}  // namespace

bool SameRunFile(const std::string& a, const std::string& b) {
  return SameIdentity(IdentityOf(a), IdentityOf(b));
}

bool CheckRunFiles(const std::vector<RunFile>& reads, const std::vector<RunFile>& writes,
                   RunFilesProblem* problem) {
  std::vector<Identity> readIds, writeIds;
  for (const RunFile& r : reads) readIds.push_back(IdentityOf(r.path));
  for (const RunFile& w : writes) writeIds.push_back(IdentityOf(w.path));
  // A result over a file of the run is a mistake of the command line.
  for (size_t i = 0; i < writes.size(); ++i) {
    for (size_t k = 0; k < reads.size(); ++k)
      if (SameIdentity(writeIds[i], readIds[k])) {
        problem->exitCode = kExitUsage;
        problem->message = writes[i].path + ": the " + writes[i].role +
                           " would replace an input file (the " + reads[k].role + " " +
                           reads[k].path + ")";
        return false;
      }
    for (size_t k = 0; k < i; ++k)
      if (SameIdentity(writeIds[i], writeIds[k])) {
        problem->exitCode = kExitUsage;
        problem->message = writes[i].path + ": the " + writes[i].role + " and the " +
                           writes[k].role + " (" + writes[k].path +
                           ") would be the same file; one would be lost";
        return false;
      }
  }
  for (const RunFile& w : writes) {
    std::string why;
    if (DestinationProblem(w, &why)) {
      problem->exitCode = kExitOutput;
      problem->message = w.path + ": " + why;
      return false;
    }
  }
  return true;
}

int OpenRegularFile(const std::string& path, std::string* error) {
  // Looked at first, so that a FIFO or a device is never opened at all; the
  // open does not block either, in case the name changed in between.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = std::string("cannot read: ") + KindOf(st.st_mode) + ", not a file";
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = std::string("cannot read: ") + KindOf(st.st_mode) + ", not a file";
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool IsRegularReadableFile(const std::string& path, std::string* error) {
  int fd = OpenRegularFile(path, error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool ReadRegularFile(const std::string& path, std::string* content, std::string* error) {
  int fd = OpenRegularFile(path, error);
  if (fd < 0) return false;
  content->clear();
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = std::string("cannot read: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    content->append(buffer, size_t(n));
  }
  close(fd);
  return true;
}
