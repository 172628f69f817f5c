// Offline renders (the PSD layer, the HTML thumbnails): the jobs read a
// picture that nothing writes during the batch, so the result does not
// depend on how many threads run or in which order tiles finish, and at the
// input's size it is the final render's picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/RunSteps.h"
#include "imaging/TiledImage.h"
#include "output/PsdWriter.h"
#include "output/psd_test_reader.h"
#include "render/JobRunner.h"
#include "render/RenderDrivers.h"
#include "render/WorkingBuffers.h"
#include "support/in_process_host.h"

namespace {

using testsupport::InProcessHost;
using testsupport::PixelAt;
using testsupport::SetPixel;
using testsupport::TestState;

// The bytes of level 0, tile by tile.
std::vector<uint8_t> Level0Bytes(const TiledImage& image) {
  std::vector<uint8_t> bytes;
  if (!image.tiles) return bytes;
  for (int32_t i = image.firstTile[0]; i <= image.lastTile[0]; ++i) {
    const TileRecord& t = image.tiles[i];
    const uint8_t* p = static_cast<const uint8_t*>(t.pixels);
    bytes.insert(bytes.end(), p, p + TileBytes(&image, t));
  }
  return bytes;
}

// Image memory taken through the image allocator (all of it on the calling
// thread): what is live, its peak, and a refusal from some allocation on.
struct Tally {
  int64_t live = 0, peak = 0;
  int32_t attempts = 0, allocations = 0;
  int32_t refuseFrom = -1;  // refuse this allocation (counting from 0) and later ones
  std::map<void*, size_t> sizes;
};
Tally gTally;

void* TallyAllocate(size_t bytes) {
  if (gTally.refuseFrom >= 0 && gTally.attempts++ >= gTally.refuseFrom) return nullptr;
  void* p = std::calloc(1, bytes);
  if (!p) return nullptr;
  ++gTally.allocations;
  gTally.sizes[p] = bytes;
  gTally.live += int64_t(bytes);
  gTally.peak = std::max(gTally.peak, gTally.live);
  return p;
}
void TallyRelease(void* p) {
  const auto it = gTally.sizes.find(p);
  if (it != gTally.sizes.end()) {
    gTally.live -= int64_t(it->second);
    gTally.sizes.erase(it);
  }
  std::free(p);
}
const ImageAllocator kTallyAllocator{TallyAllocate, TallyRelease};

// Counts image memory from now on.
void StartTally(int32_t refuseFrom = -1) {
  gTally = Tally{};
  gTally.refuseFrom = refuseFrom;
  SetImageAllocator(&kTallyAllocator);
}

// What an image of this layout takes: its record, tile table and tiles.
int64_t ImageBytes(const TiledImage& image) {
  int64_t bytes = int64_t(sizeof(TiledImage)) + int64_t(sizeof(TileRecord)) * image.tileCount;
  for (int32_t i = 0; i < image.tileCount; ++i) bytes += TileBytes(&image, image.tiles[i]);
  return bytes;
}

struct Case {
  const char* name;
  int16_t mode;
  int32_t depth;
  int32_t width, height;  // of the offline image; the host image is 192 x 128
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kHostWidth = 192, kHostHeight = 128;  // 3 x 2 tiles of 64

PixelFormat FormatFor(int32_t depth) { return depth == 32 ? RgbaFloat : depth == 16 ? Rgba16 : Rgba8; }

// A run of the filter over a host image with bright, varied content above
// the horizon (so the water reflects something) from Start's working
// buffers on, the source image loaded as the first preview loads it.
class OfflineRender : public testing::Test {
 protected:
  void Make(int16_t mode, int32_t depth) {
    host_ = std::make_unique<InProcessHost>(kHostWidth, kHostHeight, 3, mode, depth);
    for (int32_t y = 0; y < kHostHeight; ++y)
      for (int32_t x = 0; x < kHostWidth; ++x) {
        const double v[3] = {double(x) / kHostWidth, double(y) / kHostHeight,
                             double((x * 7 + y * 13) % 97) / 96.0};
        for (int c = 0; c < 3; ++c) {
          if (depth == 8)
            SetPixel<uint8_t>(host_->image, x, y, c, uint8_t(v[c] * 255));
          else if (depth == 16)
            SetPixel<uint16_t>(host_->image, x, y, c, uint16_t(v[c] * 32768));
          else
            SetPixel<float>(host_->image, x, y, c, float(v[c]));
        }
      }
    host_->Install(state_.params.get(), state_.globals.get(), &state_.result);
    const IRect filter{0, 0, kHostHeight, kHostWidth};
    PrepareWorkingState(filter);
    ASSERT_TRUE(AllocateWorkingBuffers());
    state_.globals->offlineRect = filter;
    LoadSourceImage();
    ASSERT_EQ(state_.result, 0);
    ASSERT_NE(state_.globals->sourceImage.tiles, nullptr);
  }
  void TearDown() override {
    SetBatchProcessorLimit(0);
    SetImageAllocator(nullptr);
    if (state_.globals) FreeWorkingBuffers();
  }

  // Lays out the working block's offline image as the PSD writer does.
  TiledImage& OfflineImage(int32_t width, int32_t height, PixelFormat format) {
    TiledImage& image = state_.globals->workingBlock->offlineImage;
    FreeTiles(&image);
    EXPECT_TRUE(InitTiledImage(&image, width, height, format, EdgeClamp));
    return image;
  }

  // The picture an offline render of this layout starts from.
  std::vector<uint8_t> Picture(int32_t width, int32_t height, PixelFormat format) {
    TiledImage picture{};
    EXPECT_TRUE(InitTiledImage(&picture, width, height, format, EdgeClamp));
    CopyImage(&state_.globals->sourceImage, &picture);
    const std::vector<uint8_t> bytes = Level0Bytes(picture);
    FreeTiles(&picture);
    return bytes;
  }

  // One offline render with at most `threads` jobs at once (0: one per
  // processor), as the PSD writer starts it.
  std::vector<uint8_t> Render(TiledImage& image, int32_t threads) {
    SetBatchProcessorLimit(threads);
    state_.params->renderTarget = kTargetOfflineImage;
    state_.params->previewScale = 1;
    EXPECT_TRUE(RenderOffline(&image));
    SetBatchProcessorLimit(0);
    return Level0Bytes(image);
  }

  TestState state_;
  std::unique_ptr<InProcessHost> host_;
};

class OfflineRenderThreads : public OfflineRender, public testing::WithParamInterface<Case> {};

TEST_P(OfflineRenderThreads, OneThreadAndAllThreadsGiveTheSamePixels) {
  const Case c = GetParam();
  Make(c.mode, c.depth);
  TiledImage& image = OfflineImage(c.width, c.height, FormatFor(c.depth));
  const std::vector<uint8_t> one = Render(image, 1);
  const std::vector<uint8_t> all = Render(image, 0);
  const std::vector<uint8_t> three = Render(image, 3);
  ASSERT_EQ(one.size(), all.size());
  EXPECT_TRUE(one == all) << "1 thread and " << BatchProcessorCount() << " threads differ";
  EXPECT_TRUE(one == three) << "1 thread and 3 threads differ";
  // The batch ran over several tiles at once, and it drew water: the render
  // is not the picture it started from.
  EXPECT_GT(gBatch.threadCount, 1);
  EXPECT_NE(Picture(c.width, c.height, FormatFor(c.depth)), one);
  const WorkingBlock& block = *state_.globals->workingBlock;
  EXPECT_EQ(block.renderOutput, &image);
  EXPECT_EQ(block.renderSource, nullptr);
  EXPECT_EQ(block.offlineSource, nullptr);  // a copy lives only for its render
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, OfflineRenderThreads,
    testing::Values(Case{"SameSize8", plugInModeRGBColor, 8, kHostWidth, kHostHeight},
                    Case{"Resampled8", plugInModeRGBColor, 8, 150, 200},
                    Case{"SameSize16", plugInModeRGB48, 16, kHostWidth, kHostHeight},
                    Case{"Resampled32", plugInModeRGB96, 32, 130, 70}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(OfflineRender, AtTheSourceSizeNoImageMemoryIsTakenOtherwiseOneCopyForTheRender) {
  Make(plugInModeRGBColor, 8);
  TiledImage& same = OfflineImage(kHostWidth, kHostHeight, Rgba8);
  StartTally();
  Render(same, 0);
  EXPECT_EQ(gTally.allocations, 0);

  TiledImage& resized = OfflineImage(150, 100, Rgba8);
  StartTally();
  Render(resized, 0);
  EXPECT_EQ(gTally.peak, ImageBytes(resized));
  EXPECT_EQ(gTally.live, 0);
  EXPECT_EQ(state_.globals->workingBlock->offlineSource, nullptr);

  // A 16-bit picture is not the 8-bit source image: it is read from a copy.
  TiledImage& deeper = OfflineImage(kHostWidth, kHostHeight, Rgba16);
  StartTally();
  Render(deeper, 0);
  EXPECT_EQ(gTally.peak, ImageBytes(deeper));
  EXPECT_EQ(gTally.live, 0);
}

TEST_F(OfflineRender, ACopyThatCannotBeAllocatedRendersNothingAndThePsdFileStaysAsItWas) {
  Make(plugInModeRGBColor, 8);
  const std::vector<uint8_t> picture = Picture(150, 100, Rgba8);
  TiledImage& image = OfflineImage(150, 100, Rgba8);
  ParamBlock& p = *state_.params;
  p.renderTarget = kTargetOfflineImage;
  p.previewScale = 1;
  StartTally(0);
  EXPECT_FALSE(RenderOffline(&image));
  EXPECT_EQ(Level0Bytes(image), picture);  // the picture, no half-drawn water
  EXPECT_EQ(state_.globals->workingBlock->offlineSource, nullptr);
  EXPECT_EQ(p.renderTarget, kTargetOfflineImage);
  FreeTiles(&image);

  // The PSD writer takes the copy's memory before it writes a byte: the
  // offline image is allocated, the copy is not.
  TiledImage layout{};
  ASSERT_TRUE(LayoutTiledImage(&layout, 150, 100, Rgba8, EdgeClamp));
  p.renderTarget = kTargetHostImage;
  p.outputSizeMode = 6;
  p.psdWidth = 150;
  p.psdHeight = 100;
  const std::string path =
      testing::TempDir() + "nuvra_offline_copy_" + std::to_string(getpid()) + ".psd";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    const std::vector<uint8_t> old(1000, 0xCD);
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
  }
  PsdFileRecord record{};
  std::strncpy(record.path, path.c_str(), sizeof record.path - 1);
  StartTally(1 + layout.tileCount);
  EXPECT_EQ(WritePsdFile(record), kPsdNoImage);
  EXPECT_EQ(gTally.allocations, 1 + layout.tileCount);
  EXPECT_EQ(gTally.live, 0);
  EXPECT_EQ(psdtest::ReadBytes(path), std::vector<uint8_t>(1000, 0xCD));
  EXPECT_EQ(p.renderTarget, kTargetHostImage);
  EXPECT_EQ(state_.globals->workingBlock->offlineImage.tiles, nullptr);

  // With the memory there, the same file is written with the rendered layer.
  SetImageAllocator(nullptr);
  EXPECT_EQ(WritePsdFile(record), 0);
  const psdtest::Document d = psdtest::ParsePsd(psdtest::ReadBytes(path));
  std::remove(path.c_str());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 150u);
  EXPECT_EQ(state_.globals->workingBlock->offlineSource, nullptr);
}

struct GlueCase {
  const char* name;
  int16_t mode;
  int32_t depth;
  int32_t glue;
};

void PrintTo(const GlueCase& c, std::ostream* os) { *os << c.name; }

class OfflineMatchesFinal : public OfflineRender, public testing::WithParamInterface<GlueCase> {};

// At the input's size the offline layer is the final render's picture: the
// same reflection of the same source image, the same pixel beneath.
TEST_P(OfflineMatchesFinal, LayerAtTheInputSizeIsTheFinalRender) {
  const GlueCase c = GetParam();
  Make(c.mode, c.depth);
  state_.params->glue = c.glue;
  host_->ResetOutput();
  state_.params->renderTarget = kTargetHostImage;
  FinalRender();
  host_->Flush();
  ASSERT_EQ(state_.result, 0);
  TiledImage& image = OfflineImage(kHostWidth, kHostHeight, FormatFor(c.depth));
  Render(image, 0);

  const double full = c.depth == 16 ? 32768.0 : 255.0;
  double worst = 0;
  int32_t differing = 0, translucent = 0, water = 0;
  for (int32_t y = 0; y < kHostHeight; ++y)
    for (int32_t x = 0; x < kHostWidth; ++x) {
      float px[4];
      ReadPixel(x, y, &image, 0, px);
      if (px[3] < 1.0f) ++translucent;
      bool changed = false;
      for (int k = 0; k < 3; ++k) {
        const double offline = std::round(double(px[k]) * full);  // the stored integer
        const double final = c.depth == 16 ? double(PixelAt<uint16_t>(host_->Output(), x, y, k))
                                           : double(PixelAt<uint8_t>(host_->Output(), x, y, k));
        const double input = c.depth == 16 ? double(PixelAt<uint16_t>(host_->image, x, y, k))
                                           : double(PixelAt<uint8_t>(host_->image, x, y, k));
        changed = changed || final != input;
        const double d = std::abs(offline - final) / full;
        if (d > 0) ++differing;
        worst = std::max(worst, d);
      }
      if (changed) ++water;
    }
  EXPECT_GT(water, kHostWidth * kHostHeight / 4);  // the water covers a good part
  EXPECT_EQ(translucent, 0);
  EXPECT_EQ(differing, 0) << "largest difference " << worst;
}

INSTANTIATE_TEST_SUITE_P(Hosts, OfflineMatchesFinal,
                         testing::Values(GlueCase{"Normal8", plugInModeRGBColor, 8, 1},
                                         GlueCase{"Multiply8", plugInModeRGBColor, 8, 9},
                                         GlueCase{"Normal16", plugInModeRGB48, 16, 1}),
                         [](const testing::TestParamInfo<GlueCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
