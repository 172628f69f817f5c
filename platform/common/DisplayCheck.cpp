// Whether a display can be opened: Qt ends the process when its platform
// cannot start, so both the host and the plug-in look first.
#include "platform/common/DisplayCheck.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Can a display be opened? Qt ends the process when its platform cannot
// start, so the layer looks first.
// ---------------------------------------------------------------------------
bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool XDisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  std::string d = display;
  if (d[0] != ':') return true;  // a remote or forwarded display: let Qt try
  std::string number = d.substr(1, d.find('.') == std::string::npos ? std::string::npos
                                                                     : d.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  return PathExists("/tmp/.X11-unix/X" + number);
}

bool WaylandReachable() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return false;
  if (name[0] == '/') return PathExists(name);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && PathExists(std::string(runtime) + "/" + name);
}

bool PlatformUsable(std::string entry) {
  entry = entry.substr(0, entry.find(':'));
  if (entry == "offscreen" || entry == "minimal" || entry == "vnc" || entry == "linuxfb" ||
      entry == "eglfs")
    return true;
  if (entry.rfind("xcb", 0) == 0) return XDisplayReachable();
  if (entry.rfind("wayland", 0) == 0) return WaylandReachable();
  return false;
}

constexpr const char kNoDisplay[] = "cannot open the dialog: no display";

}  // namespace

const char* DisplayProblem() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) {
    std::string list = platform;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      if (PlatformUsable(list.substr(start, end - start))) return nullptr;
      start = end + 1;
    }
    return kNoDisplay;
  }
  if (XDisplayReachable()) return nullptr;
  if (WaylandReachable()) {
    ::setenv("QT_QPA_PLATFORM", "wayland", 0);
    return nullptr;
  }
  return kNoDisplay;
}

