// Compositing whole jobs: rendered colours from the record grid, the glue,
// transparency, the preview's checkerboard and the selection mask.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/HostServices.h"
#include "imaging/TiledImage.h"
#include "render/CompositeJob.h"
#include "support/in_process_host.h"
#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/TileJob.h"
#include "water/Trace.h"

namespace {

using testsupport::InProcessHost;
using testsupport::PixelAt;
using testsupport::SetPixel;
using testsupport::TestState;

// A finished 16 x 16 job at (0, 16, 16, 32) of a 32 x 16 host image (or at
// another column).
class CompositeJobTest : public testing::Test {
 protected:
  void Make(int32_t planes, int16_t mode, int32_t depth, int32_t jobLeft = 16) {
    host_ = std::make_unique<InProcessHost>(32, 16, planes, mode, depth);
    std::memset(static_cast<void*>(&job_), 0, sizeof job_);
    job_.grid.jobRect = {0, jobLeft, 16, jobLeft + 16};
    job_.grid.recordColumns = 18;
    job_.grid.recordRows = 18;
    job_.globals = state_.globals.get();
    context_ = std::make_unique<RenderContext>();
    records_.assign(18 * 18, PixelRecord{});
    context_->records = records_.data();
    context_->job = &job_;
    job_.context = context_.get();
  }
  void SetWater(int32_t x, int32_t y, float r, float g, float b, float a) {
    float* c = GridRecord(*context_, x, y)->colour;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
  }
  // Fills the host image with one colour (8-bit values).
  void FillHost8(uint8_t r, uint8_t g, uint8_t b) {
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        SetPixel<uint8_t>(host_->image, x, y, 0, r);
        if (ImagePlanes(host_->image) >= 3) {
          SetPixel<uint8_t>(host_->image, x, y, 1, g);
          SetPixel<uint8_t>(host_->image, x, y, 2, b);
        }
      }
  }
  // Asks the host for the job's tile and composites it (targets 0 and 1).
  void Run(int32_t target, int32_t glue) {
    host_->Install(state_.params.get(), state_.globals.get(), &state_.result);
    state_.params->renderTarget = target;
    state_.params->glue = glue;
    if (target != 2) {
      RequestHostRect(job_.grid.jobRect);
      ASSERT_EQ(AdvanceHostState(), noErr);
    }
    CompositeJob(job_);
    host_->Flush();
  }
  int32_t Out8(int32_t x, int32_t y, int32_t p) { return PixelAt<uint8_t>(host_->Output(), x, y, p); }

  TestState state_;
  std::unique_ptr<InProcessHost> host_;
  TileJob job_;
  std::unique_ptr<RenderContext> context_;
  std::vector<PixelRecord> records_;
};

TEST_F(CompositeJobTest, GlueOneIgnoresTheHostPixel) {
  Make(3, plugInModeRGBColor, 8);
  FillHost8(200, 10, 90);
  SetWater(20, 3, 0.2f, 0.4f, 0.6f, 1.0f);   // opaque: written as rendered
  SetWater(21, 3, 0.2f, 0.4f, 0.6f, 0.5f);   // half transparent over nothing: t = 1
  Run(0, 1);
  EXPECT_EQ(Out8(20, 3, 0), int32_t(0.2f * 255.0f));
  EXPECT_EQ(Out8(20, 3, 1), int32_t(0.4f * 255.0f));
  EXPECT_EQ(Out8(20, 3, 2), int32_t(0.6f * 255.0f));
  EXPECT_EQ(Out8(21, 3, 0), Out8(20, 3, 0));
  EXPECT_EQ(Out8(21, 3, 1), Out8(20, 3, 1));
  EXPECT_EQ(Out8(21, 3, 2), Out8(20, 3, 2));
  // Pixels the water leaves fully transparent come out black, not as the image.
  EXPECT_EQ(Out8(16, 0, 0), 0);
  // The job's tile only: the left half keeps the host's pixels.
  EXPECT_EQ(Out8(15, 3, 0), 200);
}

TEST_F(CompositeJobTest, OtherGluesLayTransparentWaterOverTheImage) {
  Make(3, plugInModeRGBColor, 8);
  FillHost8(255, 0, 255);
  SetWater(20, 3, 0.0f, 1.0f, 0.0f, 0.5f / 1.007f);
  Run(0, 0);  // out of range: the water itself, in 15 bits
  // t = 0.5 / (1 + 0.5 - 0.5): halfway between image and water.
  EXPECT_NEAR(Out8(20, 3, 0), 127, 1);
  EXPECT_NEAR(Out8(20, 3, 1), 127, 1);
  EXPECT_NEAR(Out8(20, 3, 2), 127, 1);
}

TEST_F(CompositeJobTest, AlphaGainAndSpillOnIntegerTargets) {
  Make(4, plugInModeRGBColor, 8);
  host_->WithTransparency(3);
  SetWater(18, 1, 0.5f, 0.5f, 0.5f, 0.9935f);
  SetWater(19, 1, 1.5f, 0.2f, 0.2f, 1.0f);
  Run(0, 1);
  EXPECT_EQ(Out8(18, 1, 3), 255);  // 0.9935 x 1.007 is above 1
  EXPECT_EQ(Out8(19, 1, 0), 255);  // capped
  EXPECT_EQ(Out8(19, 1, 1), int32_t(0.25859375f * 255.0f));
  EXPECT_EQ(Out8(19, 1, 2), int32_t(0.25859375f * 255.0f));
}

TEST_F(CompositeJobTest, ResultsBelowZeroAreWrittenAsZeroNotWrapped) {
  Make(3, plugInModeRGBColor, 8);
  FillHost8(40, 40, 40);
  // Difference (glue 4) of a water channel far above full scale with the
  // image goes below zero; negation (68) likewise.
  SetWater(20, 3, 2.0f, 0.0f, 0.0f, 1.0f);
  SetWater(22, 3, 3.0f, 3.0f, 3.0f, 1.0f);
  Run(0, 4);
  for (int p = 0; p < 3; ++p) {
    EXPECT_GE(Out8(20, 3, p), 0);
    EXPECT_LE(Out8(20, 3, p), 255);
  }
  EXPECT_NE(Out8(20, 3, 0), 129) << "a negative channel wrapped around";
  Run(0, 68);
  EXPECT_LT(Out8(22, 3, 0), 128) << "a negative channel wrapped around";
}

TEST_F(CompositeJobTest, FloatHostsKeepAlphaAndBrightValues) {
  Make(4, plugInModeRGB96, 32);
  host_->WithTransparency(3);
  SetWater(18, 1, 0.5f, 0.5f, 0.5f, 0.9935f);
  SetWater(19, 1, 1.5f, 0.2f, 70000.0f, 1.0f);
  Run(0, 7);  // the glue is not applied to float targets
  EXPECT_FLOAT_EQ(PixelAt<float>(host_->Output(), 18, 1, 3), 0.9935f);
  EXPECT_FLOAT_EQ(PixelAt<float>(host_->Output(), 18, 1, 0), 0.5f);
  EXPECT_FLOAT_EQ(PixelAt<float>(host_->Output(), 19, 1, 0), 1.5f);  // no spill, no cap
  EXPECT_FLOAT_EQ(PixelAt<float>(host_->Output(), 19, 1, 1), 0.2f);
  EXPECT_FLOAT_EQ(PixelAt<float>(host_->Output(), 19, 1, 2), 65535.0f);
}

TEST_F(CompositeJobTest, GrayHostsGetTheLuminance) {
  Make(1, plugInModeGrayScale, 8);
  SetWater(18, 2, 1.0f, 0.5f, 0.0f, 1.0f);
  Run(0, 1);
  EXPECT_EQ(Out8(18, 2, 0), int32_t((0.3f * 1.0f + 0.59f * 0.5f + 0.11f * 0.0f) * 255.0f));
}

TEST_F(CompositeJobTest, MaskLimitsTheComposite) {
  Make(3, plugInModeRGBColor, 8);
  host_->WithMask();
  FillHost8(10, 20, 30);
  for (int32_t x = 16; x < 32; ++x) {
    SetWater(x, 5, 1.0f, 1.0f, 1.0f, 1.0f);
    host_->SetMask(x, 5, 255);
  }
  host_->SetMask(17, 5, 0);
  host_->SetMask(18, 5, 51);  // 20 %
  Run(0, 1);
  EXPECT_EQ(Out8(16, 5, 0), 255);  // fully selected: the composite unchanged
  EXPECT_EQ(Out8(16, 5, 2), 255);
  EXPECT_EQ(Out8(17, 5, 0), 10);   // unselected: the image unchanged
  EXPECT_EQ(Out8(17, 5, 1), 20);
  EXPECT_EQ(Out8(17, 5, 2), 30);
  EXPECT_NEAR(Out8(18, 5, 0), 10 + (255 - 10) * 0.2, 1);
}

TEST_F(CompositeJobTest, PreviewShowsTransparencyOverACheckerboard) {
  Make(3, plugInModeRGBColor, 8, 0);
  host_->WithMask();
  PluginGlobals& g = *state_.globals;
  std::vector<uint8_t> buffer(3 * 32 * 16, 7);
  g.previewBuffer = buffer.data();
  g.previewBufferSize = int32_t(buffer.size());
  g.previewPlanes = 3;
  g.previewWidth = 32;
  g.previewHeight = 16;
  g.previewPixels = 32 * 16;
  FillHost8(0, 0, 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      SetWater(x, y, 0.0f, 1.0f, 0.0f, 1.0f);
      host_->SetMask(x, y, 255);
    }
  SetWater(0, 0, 0.3f, 0.3f, 0.3f, 0.0f);
  SetWater(8, 0, 0.3f, 0.3f, 0.3f, 0.0f);
  SetWater(0, 1, 0.0f, 0.0f, 0.0f, 0.5f / 1.007f);
  host_->SetMask(9, 3, 0);  // unselected: the checkerboard shows
  Run(1, 1);
  auto at = [&](int32_t x, int32_t y, int32_t p) { return buffer[p * 512 + y * 32 + x]; };
  for (int32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(at(0, 0, p), 255);
    EXPECT_EQ(at(8, 0, p), 204);
    EXPECT_NEAR(at(0, 1, p), 127, 1);  // half black over white
    EXPECT_EQ(at(9, 3, p), 204);       // (9 ^ 3) & 8 = 8
  }
  EXPECT_EQ(at(5, 5, 0), 0);
  EXPECT_EQ(at(5, 5, 1), 255);
  EXPECT_EQ(at(5, 5, 2), 0);
  EXPECT_EQ(at(20, 5, 1), 7);  // outside the job: untouched
}

TEST_F(CompositeJobTest, OfflineTargetReadsAndWritesItsOwnImage) {
  Make(3, plugInModeRGBColor, 8, 0);
  PluginGlobals& g = *state_.globals;
  auto block = std::make_unique<WorkingBlock>();
  g.workingBlock = block.get();
  TiledImage* image = CreateTiledImage(&g, 32, 16, Rgba8);
  ASSERT_NE(image, nullptr);
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) WritePixel(x, y, image, 0, red);
  block->renderOutput = image;
  job_.sourceImage = image;
  SetWater(2, 2, 0.0f, 0.0f, 1.0f, 1.0f);
  SetWater(3, 2, 0.0f, 0.0f, 1.0f, 0.0f);
  const int32_t advances = host_->Advances();
  Run(2, 0);
  EXPECT_EQ(host_->Advances(), advances);  // the host is not asked
  float px[4];
  ReadPixel(2, 2, image, 0, px);
  EXPECT_EQ(px[0], 0.0f);
  EXPECT_EQ(px[2], 1.0f);
  ReadPixel(3, 2, image, 0, px);  // the offline image keeps the water's transparency
  EXPECT_EQ(px[2], 1.0f);
  EXPECT_EQ(px[3], 0.0f);
  ReadPixel(20, 2, image, 0, px);  // outside the job
  EXPECT_EQ(px[0], 1.0f);
  DestroyTiledImage(image);
  g.workingBlock = nullptr;
}

}  // namespace
