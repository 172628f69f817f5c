// The picture above the water reaches every render target as the host gave it:
// the dialog's preview shows the host's own pixels there (at full size and
// reduced), and an offline render (the PSD layer) keeps the picture's texels,
// while the water below still changes them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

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

constexpr int32_t kWidth = 128, kHeight = 96;
// Rows surely above the water (the horizon is at half height) and surely in it.
constexpr int32_t kSkyRows = kHeight * 2 / 5, kWaterFrom = kHeight * 3 / 5;

// 4-pixel stripes of 28 and 228 (in 8-bit terms), the colour planes shifted
// against each other.
double StripeLevel(int32_t x, int32_t plane) { return ((x + 2 * plane) / 4) % 2 ? 228.0 : 28.0; }

class UnchangedTargets : public testing::Test {
 protected:
  void Make(int16_t mode, int32_t depth, int32_t planes) {
    host_ = std::make_unique<InProcessHost>(kWidth, kHeight, planes, mode, depth);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t p = 0; p < planes; ++p) {
          const double v = StripeLevel(x, p) / 255.0;
          if (depth == 8) SetPixel<uint8_t>(host_->image, x, y, p, uint8_t(v * 255.0 + 0.5));
          else if (depth == 16) SetPixel<uint16_t>(host_->image, x, y, p, uint16_t(v * 32768.0 + 0.5));
          else SetPixel<float>(host_->image, x, y, p, float(v));
        }
    host_->Install(state_.params.get(), state_.globals.get(), &state_.result);
    const IRect filter{0, 0, kHeight, kWidth};
    PrepareWorkingState(filter);
    ASSERT_TRUE(AllocateWorkingBuffers());
    state_.params->sourceLoaded = 0;
    state_.globals->offlineRect = filter;
    state_.globals->previewPane = {0, 0, kHeight, kWidth};
    // The preview's mark of the ripple centre is drawn over the picture:
    // keep it in the water, away from the rows compared.
    state_.params->yCenter = 0.8f;
  }
  void TearDown() override {
    if (state_.globals) FreeWorkingBuffers();
  }

  // Preview pixel (x, y) of plane p.
  uint8_t Preview(int32_t x, int32_t y, int32_t p) const {
    const PluginGlobals& g = *state_.globals;
    return g.previewBuffer[size_t(p) * g.previewWidth * g.previewHeight + size_t(y) * g.previewWidth + x];
  }

  TestState state_;
  std::unique_ptr<InProcessHost> host_;
};

TEST_F(UnchangedTargets, PreviewShowsTheHostsOwnPixelsAboveTheWater) {
  Make(plugInModeRGBColor, 8, 3);
  for (const int32_t run : {0, 1, 2, 3}) {
    const int32_t style = 1 + run / 2, scale = 1 + run % 2;
    SCOPED_TRACE(testing::Message() << "style " << style << ", scale " << scale);
    state_.params->waterStyle = style;
    state_.params->previewScale = scale;
    RenderPreview();
    ASSERT_EQ(state_.result, 0);
    const PluginGlobals& g = *state_.globals;
    ASSERT_EQ(g.previewWidth, kWidth / scale);
    int32_t changedSky = 0, changedWater = 0, water = 0;
    for (int32_t y = 0; y < g.previewHeight; ++y)
      for (int32_t x = 0; x < g.previewWidth; ++x) {
        bool differs = false;
        // The host reduces by taking every scale-th pixel.
        for (int32_t p = 0; p < 3; ++p)
          differs = differs || Preview(x, y, p) != PixelAt<uint8_t>(host_->image, x * scale, y * scale, p);
        if (y * scale < kSkyRows) changedSky += differs;
        if (y * scale >= kWaterFrom) {
          changedWater += differs;
          ++water;
        }
      }
    EXPECT_EQ(changedSky, 0);
    EXPECT_GT(changedWater, water / 4);
  }
}

TEST_F(UnchangedTargets, PreviewOfDeeperHostsShowsTheirPixelsInEightBits) {
  Make(plugInModeGray16, 16, 1);
  RenderPreview();
  ASSERT_EQ(state_.result, 0);
  int32_t changedSky = 0;
  for (int32_t y = 0; y < kSkyRows; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const float v = float(PixelAt<uint16_t>(host_->image, x, y, 0)) / 32768.0f;
      changedSky += Preview(x, y, 0) != uint8_t(int32_t(v * 255.0f));
    }
  EXPECT_EQ(changedSky, 0);
}

struct Depth {
  int16_t mode;
  int32_t depth;
  PixelFormat format;
};

TEST_F(UnchangedTargets, OfflineRenderKeepsThePicturesTexelsAboveTheWater) {
  for (const Depth d : {Depth{plugInModeRGBColor, 8, Rgba8}, Depth{plugInModeRGB48, 16, Rgba16},
                        Depth{plugInModeRGB96, 32, RgbaFloat}}) {
    SCOPED_TRACE(d.depth);
    if (state_.globals && state_.globals->workingBlock) FreeWorkingBuffers();
    Make(d.mode, d.depth, 3);
    LoadSourceImage();
    ASSERT_EQ(state_.result, 0);
    const TiledImage& source = state_.globals->sourceImage;
    ASSERT_EQ(source.format, d.format);
    TiledImage& image = state_.globals->workingBlock->offlineImage;
    FreeTiles(&image);
    ASSERT_TRUE(InitTiledImage(&image, kWidth, kHeight, d.format, EdgeClamp));
    state_.params->renderTarget = kTargetOfflineImage;
    state_.params->previewScale = 1;
    ASSERT_TRUE(RenderOffline(&image));

    int32_t changedSky = 0, changedWater = 0, water = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const bool differs = std::memcmp(ClampedTexel(&image, 0, x, y), ClampedTexel(&source, 0, x, y),
                                         size_t(source.bytesPerPixel)) != 0;
        if (y < kSkyRows) changedSky += differs;
        if (y >= kWaterFrom) {
          changedWater += differs;
          ++water;
        }
      }
    EXPECT_EQ(changedSky, 0);
    EXPECT_GT(changedWater, water / 4);
  }
}

}  // namespace
