// Folders of a test's own, inside the test process's scratch folder, and the
// plug-in's settings folder pointed into one for as long as a test wants it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "settings/SettingsFolder.h"
#include "support/test_scratch.h"

namespace testsupport {

// -----------------------------------------------------------------------------
// Scratch folders
// -----------------------------------------------------------------------------

// A new folder <scratch>/<stem>-XXXXXX, mode 0700 (mkdtemp); empty when it
// cannot be made.
inline std::string MakeScratchFolder(const std::string& stem) {
  std::string pattern = ScratchFolder() + "/" + stem + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return std::string();
  return name.data();
}

// Removes a folder and everything in it, also where a test took away its
// own access to a part of it.
inline void RemoveFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(folder, ec);
}

// The names in a folder, hidden ones included, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// -----------------------------------------------------------------------------
// Environment and the settings folder
// -----------------------------------------------------------------------------

// An environment variable set for the life of the object; what it held
// before (or its absence) comes back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The plug-in's settings folder, NUVRA_SETTINGS_DIR, for the plug-in loaded
// in this process and for the programs a test starts.
class ScopedSettingsDir : public ScopedEnv {
 public:
  explicit ScopedSettingsDir(const std::string& folder) : ScopedEnv("NUVRA_SETTINGS_DIR", folder) {}
};

// The settings folder of the plug-in code linked into the test, named
// directly (SetSettingsFolder); the default comes back afterwards.
class ScopedSettingsFolder {
 public:
  explicit ScopedSettingsFolder(const std::string& folder) { SetSettingsFolder(folder.c_str()); }
  ~ScopedSettingsFolder() { SetSettingsFolder(nullptr); }
  ScopedSettingsFolder(const ScopedSettingsFolder&) = delete;
  ScopedSettingsFolder& operator=(const ScopedSettingsFolder&) = delete;
};

// -----------------------------------------------------------------------------
// The fixture
// -----------------------------------------------------------------------------

// A fixture with a folder of its own for each test, removed afterwards, and
// on request the plug-in's settings folder pointed elsewhere until the test
// ends.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchFolder("folder");
    ASSERT_FALSE(dir_.empty()) << "no scratch folder";
  }
  void TearDown() override {
    settingsDir_.reset();
    RemoveFolder(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Every entry of the folder, hidden ones included.
  std::vector<std::string> Entries() const { return FolderEntries(dir_); }
  // NUVRA_SETTINGS_DIR names `folder` (for the plug-in in this process and
  // the programs the test starts) until the test ends.
  void UseSettingsDir(const std::string& folder) { settingsDir_.emplace(folder); }

  std::string dir_;

 private:
  std::optional<ScopedSettingsDir> settingsDir_;
};

}  // namespace testsupport
