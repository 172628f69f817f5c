// Opening a finished page in the desktop's default browser. The desktop's
// opener (xdg-open) is started directly with the page's absolute path as
// its one argument: no shell sees the path, so nothing in a file name can
// change what runs. A thread of its own waits for the opener, so it leaves
// no zombie and the dialog does not wait for the browser.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "ui/PublishPages.h"

extern char** environ;

namespace {
constexpr char kDesktopOpener[] = "xdg-open";
}  // namespace

bool OpenInDesktopBrowser(const char* pagePath) {
  if (!pagePath || !pagePath[0]) return false;
  // An absolute path starts with '/', so the opener never reads it as an option.
  char absolute[PATH_MAX];
  if (!realpath(pagePath, absolute)) return false;
  char opener[sizeof kDesktopOpener];
  for (size_t i = 0; i < sizeof kDesktopOpener; ++i) opener[i] = kDesktopOpener[i];
  char* argv[] = {opener, absolute, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, kDesktopOpener, nullptr, nullptr, argv, environ) != 0) return false;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
