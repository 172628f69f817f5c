// The main of every test program (linked in place of gtest_main).
//
// Before the first test it makes a private scratch folder for the process and
// points the settings folder, the home folder, the XDG folders and TMPDIR into
// it (see test_scratch.h), replacing whatever the caller's environment holds:
// a settings folder named by the user is the user's own too. After the last
// test the folder is removed. ctest starts one process per test, so each test
// begins with an empty settings folder; a program run directly (the TSan
// runs) shares one among its tests, as its tests always did.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/test_scratch.h"

namespace {

std::string gScratch;

// The parent of the scratch folder: the caller's TMPDIR when it names a
// folder, else /tmp. mkdtemp makes the folder itself 0700 either way.
std::string ScratchParent() {
  const char* tmp = std::getenv("TMPDIR");
  struct stat st;
  if (tmp && tmp[0] == '/' && stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) return tmp;
  return "/tmp";
}

bool MakePrivateFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

bool SetUpScratch() {
  std::string pattern = ScratchParent() + "/nuvra-test-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return false;
  gScratch = name.data();
  struct Redirect {
    const char* variable;
    const char* folder;
  };
  static constexpr Redirect kRedirects[] = {
      {"NUVRA_SETTINGS_DIR", "settings"}, {"HOME", "home"},
      {"XDG_CACHE_HOME", "cache"},        {"XDG_CONFIG_HOME", "config"},
      {"XDG_DATA_HOME", "data"},          {"XDG_STATE_HOME", "state"},
      {"XDG_RUNTIME_DIR", "runtime"},     {"TMPDIR", "tmp"},
  };
  for (const Redirect& r : kRedirects) {
    const std::string path = gScratch + "/" + r.folder;
    if (!MakePrivateFolder(path) || setenv(r.variable, path.c_str(), 1) != 0) return false;
  }
  return true;
}

// Removes the folder, first opening any folder a test left without access.
void RemoveScratch() {
  if (gScratch.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(gScratch, ec);
  if (!ec) return;
  namespace fs = std::filesystem;
  fs::permissions(gScratch, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(gScratch, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(gScratch, ec);
  if (ec) std::fprintf(stderr, "test main: could not remove %s: %s\n", gScratch.c_str(),
                       ec.message().c_str());
}

}  // namespace

namespace testsupport {

const std::string& ScratchFolder() { return gScratch; }

}  // namespace testsupport

int main(int argc, char** argv) {
  if (!SetUpScratch()) {
    std::perror("test main: no scratch folder");
    RemoveScratch();
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  RemoveScratch();
  return result;
}
