// Helpers of the page tests: the host program's session (in process) with
// a small picture loaded into the working state, a scratch folder with its
// own settings folder, preset files with a thumbnail of one colour, and the
// readers the pages are checked with (tidy for the HTML, exiftool for the
// JPEG metadata).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "host/RunSteps.h"
#include "imaging/TiledImage.h"
#include "render/RenderDrivers.h"
#include "render/WorkingBuffers.h"
#include "settings/PresetFiles.h"
#include "settings/SettingsFolder.h"
#include "support/in_process_host.h"
#include "support/processes.h"
#include "support/scratch_folders.h"
#include "support/test_files.h"

namespace pagetest {

using testsupport::Quote;
using testsupport::ReadText;

using Command = testsupport::CommandResult;
// Runs a command line (stderr joined to stdout).
inline Command Run(const std::string& command) { return testsupport::RunShell(command + " 2>&1"); }

// tidy's errors for a page read as ISO-8859-1 (warnings are allowed):
// empty when it validates.
inline std::string TidyErrors(const std::string& page) {
  const Command c = Run("tidy -latin1 -errors -q " + Quote(page));
  if (c.exitCode == 0 || c.exitCode == 1) return "";
  return "tidy exit " + std::to_string(c.exitCode) + ": " + c.out;
}

// exiftool's tags of a file, "Group:Name" -> value.
inline std::map<std::string, std::string> ExifTags(const std::string& file) {
  std::map<std::string, std::string> tags;
  const Command c = Run("exiftool -s -G1 -charset iptc=latin1 " + Quote(file));
  std::istringstream lines(c.out);
  std::string line;
  while (std::getline(lines, line)) {
    // "[IPTC]          Keywords                        : Nuvra"
    const size_t close = line.find(']'), colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
      continue;
    std::string name = line.substr(close + 1, colon - close - 1);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    tags[line.substr(1, close - 1) + ":" + name] = line.substr(colon + 3);
  }
  return tags;
}

// Cell kinds of a page in order: 'I' an image cell, 'P' a filler cell,
// 'S' a cell of a spacer row.
inline std::string CellSequence(const std::string& page) {
  std::string seq;
  const std::pair<const char*, char> marks[] = {
      {"<img src=", 'I'}, {"Hoefler Text", 'P'}, {"<p>&nbsp;</p></td>", 'S'}};
  for (size_t i = 0; i < page.size(); ++i)
    for (const auto& [mark, kind] : marks)
      if (page.compare(i, std::strlen(mark), mark) == 0) seq += kind;
  return seq;
}

// Every line break of the page is CR LF.
inline bool OnlyCrLf(const std::string& page) {
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\n' && (i == 0 || page[i - 1] != '\r')) return false;
    if (page[i] == '\r' && (i + 1 >= page.size() || page[i + 1] != '\n')) return false;
  }
  return true;
}

// Every file below a folder (relative paths), links included.
inline std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> names;
  for (auto it = std::filesystem::recursive_directory_iterator(folder);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    names.push_back(it->path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A host with a small picture loaded into the working state, a scratch
// folder and a settings folder of its own inside it.
class PageFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 96, kHeight = 64;

  PageFixture() : host_(kWidth, kHeight, 3, plugInModeRGBColor, 8) {}

  void SetUp() override {
    dir_ = testsupport::MakeScratchFolder("pages");
    ASSERT_FALSE(dir_.empty());
    settings_ = dir_ + "/settings";
    settingsFolder_.emplace(settings_);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        testsupport::SetPixel<uint8_t>(host_.image, x, y, 0, uint8_t(2 * x));
        testsupport::SetPixel<uint8_t>(host_.image, x, y, 1, uint8_t(3 * y));
        testsupport::SetPixel<uint8_t>(host_.image, x, y, 2, 120);
      }
    host_.Install(state_.params.get(), state_.globals.get(), &state_.result);
    const IRect filter{0, 0, kHeight, kWidth};
    PrepareWorkingState(filter);
    ASSERT_TRUE(AllocateWorkingBuffers());
    state_.globals->offlineRect = filter;
    LoadSourceImage();
    ASSERT_EQ(state_.result, 0);
  }

  void TearDown() override {
    FreeWorkingBuffers();
    settingsFolder_.reset();
    testsupport::RemoveFolder(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void MakeFolder(const std::string& name) const { std::filesystem::create_directories(Path(name)); }

  // Fills the display thumbnail with one colour.
  void FillThumbnail(float r, float g, float b) {
    TiledImage& t = state_.globals->thumbnailImage;
    const float px[4] = {r, g, b, 1.0f};
    for (int32_t y = 0; y < t.height[0]; ++y)
      for (int32_t x = 0; x < t.width[0]; ++x) WritePixel(x, y, &t, 0, px);
  }
  // A preset file (with a thumbnail of one colour) at the path.
  void MakePreset(const std::string& path, float r = 0.2f, float g = 0.6f, float b = 0.9f) {
    FillThumbnail(r, g, b);
    ASSERT_EQ(SavePreset(state_.globals.get(), path.c_str()), 0) << path;
  }

  testsupport::InProcessHost host_;
  testsupport::TestState state_;
  std::string dir_, settings_;
  std::optional<testsupport::ScopedSettingsFolder> settingsFolder_;
};

}  // namespace pagetest
