#include "settings/SettingsFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char kSettingsFolderName[] = "Nuvra";

namespace {

std::string gOverride;  // set by SetSettingsFolder

bool Absolute(const char* p) { return p && p[0] == '/'; }

// Creates every missing component of an absolute path with mode 0700.
bool MakeFolders(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Opens the folder itself and checks that it is ours and private.
int OpenCheckedFolder(const std::string& folder) {
  if (folder.empty()) return -1;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A base directory of the user's own: an existing directory owned by the user.
bool OwnDirectory(const char* path) {
  struct stat st;
  return Absolute(path) && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

std::string CacheBase() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (Absolute(cache)) return cache;
  const char* home = std::getenv("HOME");
  if (!Absolute(home)) {
    const passwd* pw = getpwuid(geteuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!Absolute(home)) return std::string();
  return std::string(home) + "/.cache";
}

// The folder's path before it is created or checked.
std::string FolderCandidate() {
  if (!gOverride.empty()) return gOverride;
  const char* env = std::getenv("NUVRA_SETTINGS_DIR");
  if (env && env[0]) return env;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (OwnDirectory(runtime)) return std::string(runtime) + "/" + kSettingsFolderName;
  const std::string cache = CacheBase();
  if (cache.empty()) return cache;
  return cache + "/" + kSettingsFolderName;
}

int OpenFolder(std::string* pathOut) {
  std::string folder = FolderCandidate();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder[0] != '/') return -1;
  int fd = OpenCheckedFolder(folder);
  if (fd < 0 && errno == ENOENT) {
    if (!MakeFolders(folder)) return -1;
    fd = OpenCheckedFolder(folder);
  }
  if (fd >= 0 && pathOut) *pathOut = folder;
  return fd;
}

int CheckRegular(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  // Opened without blocking (a FIFO would otherwise hang the open); regular
  // files read and write normally either way.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

void SetSettingsFolder(const char* path) { gOverride = path ? path : ""; }

std::string SettingsFolderPath() {
  std::string path;
  const int fd = OpenFolder(&path);
  if (fd < 0) return std::string();
  close(fd);
  return path;
}

std::string StoreFilePath(const char* name) {
  const std::string folder = SettingsFolderPath();
  if (folder.empty() || !name) return std::string();
  return folder + "/" + name;
}

int OpenStoreFile(const char* name, bool forWriting) {
  if (!name || !name[0] || std::strchr(name, '/')) return -1;
  const int dir = OpenFolder(nullptr);
  if (dir < 0) return -1;
  const int flags = (forWriting ? O_WRONLY | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC |
                    O_NONBLOCK;
  const int fd = openat(dir, name, flags, 0600);
  close(dir);
  return CheckRegular(fd);
}

int OpenUserFile(const char* path, bool forWriting) {
  if (!path || !path[0]) return -1;
  const int flags = (forWriting ? O_WRONLY | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  return CheckRegular(open(path, flags, 0666));
}
