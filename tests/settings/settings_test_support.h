// Shared pieces of the settings tests: a live settings record and working
// state with a display thumbnail, a private settings folder per test, and
// hand-built settings files of any version.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/PluginGlobals.h"
#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLayout.h"
#include "support/scratch_folders.h"
#include "support/test_files.h"

namespace settings_test {

// Big-endian words of a hand-made file.
struct Words {
  std::vector<uint8_t> bytes;
  Words& W(uint32_t w) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(w >> s));
    return *this;
  }
  Words& F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return W(w);
  }
  Words& Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};

inline uint32_t WordAt(const std::vector<uint8_t>& b, size_t offset) {
  return uint32_t(b[offset]) << 24 | uint32_t(b[offset + 1]) << 16 | uint32_t(b[offset + 2]) << 8 |
         b[offset + 3];
}

// Words of a file of version v with empty thumbnail blocks, from the layout
// table the reader and writer use.
inline int32_t WordsForVersion(int32_t v) { return SettingsWordsForVersion(v); }

using testsupport::WriteBytes;
using testsupport::ReadBytes;

// A fixture with gParams and gGlobals set, a 128 x 128 display thumbnail and
// the settings folder redirected into a fresh temporary folder.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    params_ = std::make_unique<ParamBlock>();
    std::memset(params_.get(), 0, sizeof(ParamBlock));
    ResetParamBlock(*params_);
    globals_.reset(new PluginGlobals{});
    ASSERT_TRUE(InitTiledImage(&globals_->thumbnailImage, 128, 128, Rgba8, 0));
    block_.reset(new WorkingBlock{});
    globals_->workingBlock = block_.get();
    gParams = params_.get();
    gGlobals = globals_.get();
    temp_ = testsupport::MakeScratchFolder("settings-test");
    ASSERT_FALSE(temp_.empty());
    folder_ = temp_ + "/store";
    settingsFolder_.emplace(folder_);
  }
  void TearDown() override {
    settingsFolder_.reset();
    gParams = nullptr;
    gGlobals = nullptr;
    FreeTiles(&globals_->thumbnailImage);
    testsupport::RemoveFolder(temp_);
  }

  // Fills the display thumbnail with a smooth colour ramp.
  void PaintThumbnail(float tint) {
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const float px[4] = {x / 127.0f, y / 127.0f, tint, 1.0f};
        WritePixel(x, y, &globals_->thumbnailImage, 0, px);
      }
  }
  void ClearThumbnail() {
    const float black[4] = {0, 0, 0, 1};
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) WritePixel(x, y, &globals_->thumbnailImage, 0, black);
  }
  // Largest channel difference (in 0..255) between the thumbnail and the ramp.
  float ThumbnailError(float tint) {
    float worst = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        float px[4];
        ReadPixel(x, y, &globals_->thumbnailImage, 0, px);
        const float want[3] = {x / 127.0f, y / 127.0f, tint};
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(px[c] - want[c]) * 255);
      }
    return worst;
  }

  std::string StorePath(const char* name) const { return folder_ + "/" + name; }

  std::unique_ptr<ParamBlock> params_;
  std::unique_ptr<PluginGlobals> globals_;
  std::unique_ptr<WorkingBlock> block_;
  std::string temp_, folder_;
  std::optional<testsupport::ScopedSettingsFolder> settingsFolder_;
};

}  // namespace settings_test
