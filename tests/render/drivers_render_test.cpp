// The render drivers over the host program's own session, in process:
// previews, final renders, offline renders, the source image load and the
// state every render puts back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/HostServices.h"
#include "host/RunSteps.h"
#include "imaging/TiledImage.h"
#include "render/JobRunner.h"
#include "render/RenderDrivers.h"
#include "render/WorkingBuffers.h"
#include "support/in_process_host.h"

namespace {

using testsupport::InProcessHost;
using testsupport::PixelAt;
using testsupport::SetPixel;
using testsupport::TestState;

bool SameRect(const IRect& a, const IRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// A run of the filter over an RGB 8-bit host image of the given size, from
// Prepare's working state and Start's working buffers on.
class DriversTest : public testing::Test {
 protected:
  void Make(int32_t width, int32_t height, bool mask = false) {
    host_ = std::make_unique<InProcessHost>(width, height, 3, plugInModeRGBColor, 8);
    if (mask) host_->WithMask();
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        SetPixel<uint8_t>(host_->image, x, y, 0, uint8_t(x * 255 / width));
        SetPixel<uint8_t>(host_->image, x, y, 1, uint8_t(y * 255 / height));
        SetPixel<uint8_t>(host_->image, x, y, 2, uint8_t((x ^ y) & 0xFF));
        if (mask) host_->SetMask(x, y, 255);
      }
    host_->Install(state_.params.get(), state_.globals.get(), &state_.result);
    PrepareWorkingState(GetFilterRect());
    ASSERT_TRUE(AllocateWorkingBuffers());
    state_.params->sourceLoaded = 0;
    state_.globals->previewPane = {0, 0, 1, 1};
  }
  void TearDown() override {
    if (state_.globals) FreeWorkingBuffers();
  }
  void SetPane(int32_t height, int32_t width) { state_.globals->previewPane = {0, 0, height, width}; }
  std::vector<uint8_t> FinalOutput() {
    host_->ResetOutput();
    FinalRender();
    host_->Flush();
    return host_->Output().pixels;
  }

  TestState state_;
  std::unique_ptr<InProcessHost> host_;
};

TEST_F(DriversTest, PreviewAtScaleTwoIsCutToThePane) {
  Make(1000, 800);
  SetPane(300, 400);
  state_.params->previewScale = 2;
  RenderPreview();
  EXPECT_EQ(state_.result, 0);
  const PluginGlobals& g = *state_.globals;
  EXPECT_TRUE(SameRect(g.previewRect, {0, 0, 300, 400}));
  EXPECT_EQ(state_.params->previewScale, 2);
  EXPECT_EQ(g.previewWidth, 400);
  EXPECT_EQ(g.previewHeight, 300);
  EXPECT_EQ(g.previewPixels, 120000);
  EXPECT_EQ(g.previewBufferSize, 3 * 120000);
  EXPECT_EQ(g.previewPlanes, 3);
  EXPECT_TRUE(SameRect(gWorkingRect, g.previewRect));
  EXPECT_EQ(state_.params->progressPass, -1);
  EXPECT_EQ(state_.params->renderTarget, kTargetPreview);
  // The host image was loaded at full size once, in 512-pixel tiles.
  EXPECT_EQ(host_->FullTileRequests(), 4);
  EXPECT_EQ(state_.params->sourceLoaded, 1);
  EXPECT_EQ(g.sourceImage.mipState, 2);
  // The render asked for its tiles at half size (7 x 5 tiles of 64).
  EXPECT_EQ(host_->Advances(), 4 + 7 * 5);
  EXPECT_EQ(host_->Record().inputRate, 2 * 65536);
  // Every preview pixel was written: the buffer starts out zero, and neither
  // this image nor the water is black anywhere.
  int64_t black = 0;
  for (int32_t i = 0; i < g.previewPixels; ++i)
    if (!g.previewBuffer[i] && !g.previewBuffer[i + 120000] && !g.previewBuffer[i + 240000]) ++black;
  EXPECT_LT(black, g.previewPixels / 100);
}

TEST_F(DriversTest, FinalRenderAfterPreviewsDoesNotReloadTheHostImage) {
  Make(100, 70);
  SetPane(300, 400);
  RenderPreview();
  RenderPreview();
  EXPECT_EQ(host_->FullTileRequests(), 1);
  const void* tiles = state_.globals->sourceImage.tiles;
  const int32_t before = host_->Advances();
  FinalRender();
  EXPECT_EQ(state_.result, 0);
  EXPECT_EQ(host_->FullTileRequests(), 1);
  EXPECT_EQ(state_.globals->sourceImage.tiles, tiles);
  EXPECT_EQ(host_->Advances() - before, 4);  // 2 x 2 tiles of 64, nothing else
  EXPECT_EQ(host_->Record().inputRate, 65536);
  EXPECT_GE(host_->ProgressCalls(), 1);
}

TEST_F(DriversTest, SuccessiveFinalRendersGiveTheSamePixels) {
  Make(100, 70);
  ParamBlock before;
  std::memcpy(static_cast<void*>(&before), state_.params.get(), sizeof before);
  const IRect in = {3, 4, 5, 6};
  SetInRect(in);
  SetOutRect(in);
  SetMaskRect(in);
  state_.params->panX = 12;
  state_.params->panY = 5;

  const std::vector<uint8_t> first = FinalOutput();
  EXPECT_NE(first, host_->image.pixels);  // the water was written
  EXPECT_EQ(host_->FullTileRequests(), 1);
  // (The first render's image load sets the preview rectangles.)
  const IRect rect = gWorkingRect;
  const std::vector<uint8_t> second = FinalOutput();
  EXPECT_EQ(first, second);
  EXPECT_EQ(host_->FullTileRequests(), 1);

  // Everything the render changed is back.
  const ParamBlock& p = *state_.params;
  EXPECT_EQ(p.panX, 12);
  EXPECT_EQ(p.panY, 5);
  EXPECT_EQ(p.previewScale, 1);
  EXPECT_EQ(p.progressPass, -1);
  EXPECT_EQ(p.renderTarget, kTargetHostImage);
  EXPECT_TRUE(SameRect(gWorkingRect, rect));
  EXPECT_TRUE(SameRect(GetInRect(), in));
  EXPECT_TRUE(SameRect(GetOutRect(), in));
  EXPECT_TRUE(SameRect(GetMaskRect(), in));
  EXPECT_EQ(p.glue, before.glue);
  EXPECT_EQ(p.randomSeed, before.randomSeed);
  EXPECT_EQ(std::memcmp(&p.waterRed, &before.waterRed,
                        offsetof(ParamBlock, outputSizeMode) - offsetof(ParamBlock, waterRed)),
            0);
}

TEST_F(DriversTest, MaskRectangleCoversTheAreaOnlyWithASelection) {
  Make(100, 70, true);
  gWorkingRect = {0, 0, 70, 100};
  state_.params->sourceLoaded = 1;
  SetupRenderRects(1);
  EXPECT_TRUE(SameRect(GetMaskRect(), gWorkingRect));
  EXPECT_TRUE(SameRect(GetInRect(), gWorkingRect));
  EXPECT_EQ(host_->Record().inputPadding, -1);

  state_.params->sourceLoaded = 0;  // not loaded yet: one pixel
  SetupRenderRects(3);
  EXPECT_TRUE(SameRect(GetMaskRect(), {0, 0, 1, 1}));
  EXPECT_EQ(host_->Record().maskRate, 3 * 65536);
  EXPECT_EQ(state_.params->previewScale, 3);

  host_->Record().haveMask = 0;
  state_.params->sourceLoaded = 1;
  host_->Record().filterRect = {10, 20, 80, 120};
  SetupRenderRects(1);
  EXPECT_TRUE(SameRect(GetMaskRect(), {10, 20, 11, 21}));
}

TEST_F(DriversTest, MaskedFinalRenderKeepsTheUnselectedImage) {
  Make(100, 70, true);
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 50; ++x) host_->SetMask(x, y, 0);
  const std::vector<uint8_t> out = FinalOutput();
  const size_t row = 100 * 3;
  int64_t changed = 0;
  for (int32_t y = 0; y < 70; ++y)
    for (size_t i = 0; i < row; ++i) {
      const size_t k = y * row + i;
      if (i < 50 * 3)
        ASSERT_EQ(out[k], host_->image.pixels[k]) << "row " << y << " byte " << i;
      else if (out[k] != host_->image.pixels[k])
        ++changed;
    }
  EXPECT_GT(changed, 0);
}

TEST_F(DriversTest, PreviewWithoutHostSamplingStaysAtFullSize) {
  Make(100, 70);
  host_->Record().samplingSupport = 0;
  SetPane(50, 60);
  state_.params->previewScale = 4;
  SetPreviewRects(4);
  EXPECT_EQ(state_.params->previewScale, 1);
  EXPECT_TRUE(SameRect(state_.globals->previewRect, {0, 0, 50, 60}));
  EXPECT_EQ(state_.globals->previewPixels, 3000);
}

TEST_F(DriversTest, OfflineRenderFillsItsImageWithoutTheHost) {
  Make(100, 70);
  SetPane(300, 400);
  RenderPreview();  // loads the source image
  WorkingBlock& block = *state_.globals->workingBlock;
  TiledImage& image = block.offlineImage;
  ASSERT_TRUE(InitTiledImage(&image, 50, 35, Rgba8, EdgeClamp));
  state_.params->renderTarget = kTargetOfflineImage;
  state_.params->previewScale = 1;
  const IRect rect = gWorkingRect;
  const int32_t advances = host_->Advances();
  RenderOffline(&image);
  EXPECT_EQ(host_->Advances(), advances);
  EXPECT_EQ(state_.params->renderTarget, kTargetOfflineImage);
  EXPECT_EQ(state_.params->progressPass, -1);
  EXPECT_TRUE(SameRect(gWorkingRect, rect));
  EXPECT_EQ(block.renderOutput, &image);
  // The image holds a picture: not all its pixels are alike.
  float first[4], px[4];
  ReadPixel(0, 0, &image, 0, first);
  int32_t differing = 0;
  for (int32_t y = 0; y < 35; ++y)
    for (int32_t x = 0; x < 50; ++x) {
      ReadPixel(x, y, &image, 0, px);
      if (px[0] != first[0] || px[1] != first[1] || px[2] != first[2]) ++differing;
    }
  EXPECT_GT(differing, 100);
}

// The jobs' record grids come from the host's buffers while the host has
// room, and from the heap when it has none, with the same pixels; every
// buffer is given back.
TEST_F(DriversTest, RecordGridsFromTheHostsBuffersOrTheHeapGiveTheSamePixels) {
  Make(100, 70);
  BufferTable& buffers = host_->State().buffers;
  int64_t held = 0;  // the most the plug-in held at an advance
  host_->State().onPoll = [&] { held = std::max(held, buffers.allocated); };
  const std::vector<uint8_t> fromHost = FinalOutput();
  EXPECT_EQ(state_.result, 0);
  EXPECT_GT(held, 0);
  EXPECT_TRUE(buffers.live.empty());
  EXPECT_EQ(buffers.badCalls, 0);

  buffers.budget = 0;
  held = 0;
  EXPECT_EQ(FinalOutput(), fromHost);
  EXPECT_EQ(state_.result, 0);
  EXPECT_EQ(held, 0);
}

TEST_F(DriversTest, FailedLoadIsRetriedByTheNextRender) {
  Make(100, 70);
  SetPane(300, 400);
  host_->FailAdvancesFrom(1, -1);
  RenderPreview();
  EXPECT_EQ(state_.result, -1);
  EXPECT_EQ(state_.params->sourceLoaded, 0);
  EXPECT_EQ(state_.globals->loadingFullTiles, 0);

  host_->FailAdvancesFrom(0, noErr);
  state_.result = 0;
  RenderPreview();
  EXPECT_EQ(state_.result, 0);
  EXPECT_EQ(state_.params->sourceLoaded, 1);
}

TEST(DriversBuffers, AllocateGrowAndFree) {
  TestState state;
  InProcessHost host(100, 70, 3, plugInModeRGBColor, 8);
  host.Install(state.params.get(), state.globals.get(), &state.result);
  PrepareWorkingState(GetFilterRect());
  PluginGlobals& g = *state.globals;
  ASSERT_TRUE(AllocateWorkingBuffers());
  ASSERT_NE(g.workingBlock, nullptr);
  EXPECT_EQ(g.workingBlock->marker, kWorkingBlockMarker);
  EXPECT_EQ(g.workingBlock->dotRingImage.width[0], 100);
  EXPECT_NE(g.workingBlock->dotRingImage.tiles, nullptr);
  EXPECT_EQ(g.thumbnailImage.width[0], 128);
  EXPECT_EQ(g.sourceImage.tiles, nullptr);
  for (uint8_t* s : g.scratch) EXPECT_NE(s, nullptr);

  const int64_t planned = g.rowBufferSize;
  g.workingWidth = int32_t(planned / 240);  // needs 4 more records than there are
  GrowRowBuffer();
  EXPECT_EQ(g.rowBufferSize, (int64_t(g.workingWidth) + 4) * 240);
  EXPECT_NE(g.rowBuffer, nullptr);
  uint8_t* grown = g.rowBuffer;
  g.workingWidth = 10;
  GrowRowBuffer();  // large enough: kept
  EXPECT_EQ(g.rowBuffer, grown);
  EXPECT_EQ(state.result, 0);

  FreeWorkingBuffers();
  EXPECT_EQ(g.workingBlock, nullptr);
  EXPECT_EQ(g.rowBuffer, nullptr);
  EXPECT_EQ(g.thumbnailImage.tiles, nullptr);
  for (uint8_t* s : g.scratch) EXPECT_EQ(s, nullptr);
  FreeWorkingBuffers();  // a second release finds only empty records

  EmptyHostRects();
  EXPECT_TRUE(SameRect(GetInRect(), {0, 0, 0, 0}));
  EXPECT_TRUE(SameRect(GetMaskRect(), {0, 0, 0, 0}));
}

}  // namespace
