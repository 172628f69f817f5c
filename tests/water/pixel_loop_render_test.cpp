// The pixel loop over real traced scenes: the source image with its mip
// levels, the default look and the real tracers, shaded job by job, and the
// whole render pass through the thread pool into the host program's session.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/MipBuild.h"
#include "imaging/Noise.h"
#include "imaging/TiledImage.h"
#include "render/JobKinds.h"
#include "render/JobRunner.h"
#include "support/in_process_host.h"
#include "water/PixelLoop.h"
#include "water/PixelRecord.h"
#include "water/Sampling.h"
#include "water/Scene.h"
#include "water/Shading.h"
#include "water/TileJob.h"
#include "water/Trace.h"

namespace {

using testsupport::InProcessHost;
using testsupport::PixelAt;
using testsupport::SetPixel;
using testsupport::TestState;

constexpr int kWidth = 150;
constexpr int kHeight = 110;

// A smooth colour ramp with a few sharp bars, so that reflections and edges
// have something to show.
void SourceColour(int x, int y, float out[4]) {
  out[0] = 0.2f + 0.6f * float(x) / kWidth;
  out[1] = 0.3f + 0.5f * float(y) / kHeight;
  out[2] = (x / 10) % 3 == 0 ? 0.9f : 0.15f;
  out[3] = 1.0f;
}

class WaterRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<InProcessHost>(kWidth, kHeight, 3, plugInModeRGB96, 32);
    host_->Install(state_.params.get(), state_.globals.get(), &state_.result);
    PluginGlobals& g = *state_.globals;
    block_ = static_cast<WorkingBlock*>(std::calloc(1, sizeof(WorkingBlock)));
    g.workingBlock = block_;
    PrepareNoise(block_->noise, state_.params->randomSeed);
    state_.params->progressPass = -1;

    ASSERT_TRUE(InitTiledImage(&g.sourceImage, kWidth, kHeight, RgbaFloat, 0));
    FillSource(nullptr);
    gWorkingRect = {0, 0, kHeight, kWidth};
    UpdateWorkingSize(g);
  }

  void TearDown() override {
    FreeTiles(&state_.globals->sourceImage);
    std::free(block_);
    SetBatchProcessorLimit(0);
  }

  // Fills the source image (with NaN inside `nanBlock` when given) and
  // builds its mip levels.
  void FillSource(const IRect* nanBlock) {
    TiledImage& image = state_.globals->sourceImage;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        float c[4];
        SourceColour(x, y, c);
        if (nanBlock && y >= nanBlock->top && y < nanBlock->bottom && x >= nanBlock->left &&
            x < nanBlock->right)
          c[0] = c[1] = c[2] = std::nanf("");
        WritePixel(x, y, &image, 0, c);
      }
    BuildMipLevels(&image);
  }

  // A traced and shaded job over `rect`, as a worker leaves it.
  struct Job {
    TileJob job{};
    ~Job() { EndRenderJob(job); }
    RenderContext& ctx() { return *job.context; }
    const PixelRecord& at(int x, int y) { return *GridRecord(*job.context, x, y); }
  };
  void RenderOne(Job& j, IRect rect) {
    j.job.kind = kJobRender;
    j.job.globals = state_.globals.get();
    j.job.sourceImage = &state_.globals->sourceImage;
    j.job.contextCount = 1;
    j.job.grid.jobRect = rect;
    j.job.grid.recordColumns = rect.right - rect.left + 2;
    j.job.grid.recordRows = rect.bottom - rect.top + 2;
    BeginRenderJob(j.job);
    ASSERT_NE(j.job.context, nullptr);
    ASSERT_NE(j.job.context->records, nullptr);
    RunRenderJob(j.job);
  }

  // The final render of the whole image through the pool, as the host's
  // output image.
  std::vector<uint8_t> RenderThroughPool(int32_t processors) {
    SetBatchProcessorLimit(processors);
    host_->ResetOutput();
    state_.result = 0;
    RunJobs(kJobRender, nullptr);
    host_->Flush();
    EXPECT_EQ(state_.result, 0);
    return host_->Output().pixels;
  }

  int HorizonRow() {
    // Default look: the horizon halfway down the image.
    return int(kHeight * (state_.params->horizonFloat * 0.99f * 0.01f));
  }

  TestState state_;
  std::unique_ptr<InProcessHost> host_;
  WorkingBlock* block_ = nullptr;
};

TEST_F(WaterRenderTest, AboveTheHorizonThePixelsShowTheImage) {
  Job j;
  RenderOne(j, {0, 0, 40, 64});
  ShadeSetup setup = PrepareShadeSetup(j.ctx(), true);
  for (int y = 2; y < 30; y += 9) {
    for (int x = 2; x < 60; x += 7) {
      PixelShade shade;
      ShadePixel(x, y, j.ctx(), setup, kShadeFinal, shade);
      if (shade.edgeFlags != 0) continue;  // a bar edge
      // A plain pixel is its bottom-right corner's sample alone...
      EXPECT_EQ(shade.sampleCount, 1);
      float corner[4];
      CornerSample(x, y, j.ctx(), false, corner);
      ShadeSample(corner, j.ctx(), j.at(x, y), setup);
      NormaliseSample(corner);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(j.at(x, y).colour[i], corner[i]) << x << "," << y;
      // ...and that sample is the image at the pixel.
      float source[4];
      SourceColour(x, y, source);
      EXPECT_NEAR(j.at(x, y).colour[0], source[0], 2e-3) << x << "," << y;
      EXPECT_NEAR(j.at(x, y).colour[1], source[1], 2e-3) << x << "," << y;
      EXPECT_NEAR(j.at(x, y).colour[3], 1.0f, 1e-4);
    }
  }
}

TEST_F(WaterRenderTest, HorizonEdgesAreAntiAliasedFromTwoSamples) {
  struct Case {
    float spin;
    int firstCase, lastCase;  // the edge cases the horizon may give
  };
  // A level horizon crosses pixels from left to right; a turned one also
  // cuts corners off.
  for (const Case& c : {Case{0.0f, 1, 1}, Case{25.0f, 1, 6}}) {
    state_.params->spin = c.spin;
    Job j;
    const int h = HorizonRow();
    RenderOne(j, {h - 12, 20, h + 12, 84});
    ShadeSetup setup = PrepareShadeSetup(j.ctx(), true);
    int analytic = 0, plain = 0, cornerCut = 0;
    for (int y = h - 12; y < h + 12; ++y) {
      for (int x = 20; x < 84; ++x) {
        PixelShade shade;
        ShadePixel(x, y, j.ctx(), setup, kShadeFinal, shade);
        if (shade.edgeFlags == 0 && shade.sampleCount == 1) ++plain;
        if (shade.sampleCount == 2) {
          EXPECT_GE(shade.edgeCase, c.firstCase) << "spin " << c.spin;
          EXPECT_LE(shade.edgeCase, c.lastCase) << "spin " << c.spin;
          ++analytic;
          if (shade.edgeCase >= 3) ++cornerCut;
        } else {
          // Anything refined but not analytic is supersampled.
          EXPECT_TRUE(shade.sampleCount == 1 || shade.sampleCount == 17 ||
                      shade.sampleCount == 25)
              << shade.sampleCount;
        }
      }
    }
    EXPECT_GT(analytic, 10) << "spin " << c.spin;
    if (c.spin != 0.0f) {
      EXPECT_GT(cornerCut, 10);
    }
    EXPECT_GT(plain, analytic) << "spin " << c.spin;
  }
}

TEST_F(WaterRenderTest, NotANumberIsStoredAsZero) {
  const IRect nanBlock = {5, 10, 20, 40};
  FillSource(&nanBlock);
  Job j;
  RenderOne(j, {0, 0, kHeight, 64});
  int zeroed = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < 64; ++x)
      for (int i = 0; i < 4; ++i) {
        const float c = j.at(x, y).colour[i];
        EXPECT_FALSE(std::isnan(c)) << x << "," << y;
        if (y >= 8 && y < 17 && x >= 13 && x < 37 && i == 0) {
          EXPECT_EQ(c, 0.0f);
          ++zeroed;
        }
      }
  EXPECT_GT(zeroed, 0);
}

TEST_F(WaterRenderTest, OneThreadAndAllThreadsGiveTheSamePixels) {
  // A look with every refinement in play: turned lines, blur and glints.
  state_.params->spin = 12.0f;
  state_.params->blur = 30;
  const std::vector<uint8_t> single = RenderThroughPool(1);
  const std::vector<uint8_t> all = RenderThroughPool(0);
  ASSERT_EQ(single.size(), all.size());
  EXPECT_TRUE(single == all);
  // The render did something: the water differs from the image.
  EXPECT_NE(single, host_->image.pixels);
}

TEST_F(WaterRenderTest, PreviewGuidesOnlyWhereTheDashIsOn) {
  state_.params->renderTarget = 1;
  state_.params->offsetFloat = 50.0f;  // the offset line apart from the horizon
  Job j;
  const int h = HorizonRow();
  RenderOne(j, {h - 3, 0, h + 3, kWidth});
  RenderContext& ctx = j.ctx();
  int magenta = 0, dark = 0;
  for (int x = 0; x < kWidth; ++x) {
    // The row whose corner lies closest to the horizon line.
    int best = h - 3;
    for (int y = h - 3; y < h + 3; ++y)
      if (std::fabs(j.at(x, y).spinPos[1] - ctx.horizonPos) <
          std::fabs(j.at(x, best).spinPos[1] - ctx.horizonPos))
        best = y;
    const PixelRecord& r = j.at(x, best);
    const double dash = std::sin(ctx.width / ctx.previewScale * r.spinPos[0] * 0.5);
    float c[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    DrawPreviewOverlays(x, best, ctx, c);
    if (dash > 0.9) {
      EXPECT_GT(c[0], 0.75f) << x;
      EXPECT_LT(c[1], 0.25f) << x;
      ++magenta;
    } else if (dash < 0.5) {
      EXPECT_EQ(c[0], 0.5f) << x;
      EXPECT_EQ(c[1], 0.5f) << x;
      ++dark;
    }
  }
  EXPECT_GT(magenta, 0);
  EXPECT_GT(dark, 0);

  // The centre mark: white on its arms, a black rim around them.
  float c[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const int cx = ctx.centreMarkX, cy = ctx.centreMarkY;
  Job mark;
  RenderOne(mark, {cy - 8, cx - 8, cy + 8, cx + 8});
  DrawPreviewOverlays(cx + 3, cy, mark.ctx(), c);
  EXPECT_GT(c[1], 0.8f);
  float rim[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  DrawPreviewOverlays(cx + 6, cy, mark.ctx(), rim);
  EXPECT_LT(rim[1], 0.2f);
  float off[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  DrawPreviewOverlays(cx + 4, cy + 4, mark.ctx(), off);
  EXPECT_EQ(off[1], 0.5f);
}

}  // namespace

// The final pass traces pixel centres ahead, four at a time: the pixels must
// come out as shading them one by one, each tracing its own centre, does.
TEST_F(WaterRenderTest, CentresTracedAheadGiveThePixelsOfTheOneByOneLoop) {
  for (float spin : {0.0f, 17.0f}) {
    state_.params->spin = spin;
    const IRect rect = {30, 20, 110, 84};  // the horizon and the water below it
    Job ahead;
    RenderOne(ahead, rect);
    Job plain;
    plain.job.kind = kJobRender;
    plain.job.globals = state_.globals.get();
    plain.job.sourceImage = &state_.globals->sourceImage;
    plain.job.contextCount = 1;
    plain.job.grid.jobRect = rect;
    plain.job.grid.recordColumns = rect.right - rect.left + 2;
    plain.job.grid.recordRows = rect.bottom - rect.top + 2;
    BeginRenderJob(plain.job);
    ASSERT_NE(plain.job.context, nullptr);
    TraceJobGrid(plain.job, plain.ctx());
    ASSERT_EQ(plain.ctx().centresAhead, nullptr);
    const ShadeSetup setup = PrepareShadeSetup(plain.ctx(), FloatOutput(*state_.params,
                                                                         gFilterRecord, block_));
    int edges = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) {
        PixelShade shade;
        ShadePixel(x, y, plain.ctx(), setup, kShadeFinal, shade);
        edges += shade.edgeFlags != 0;
        for (int i = 0; i < 4; ++i) {
          const float c = std::isnan(shade.colour[i]) ? 0.0f : shade.colour[i];
          ASSERT_EQ(std::memcmp(&c, &ahead.at(x, y).colour[i], sizeof c), 0)
              << spin << ": " << x << "," << y << " channel " << i;
        }
      }
    EXPECT_GT(edges, 20);  // edges between plain pixels take traces of their own
  }
}

// A sub-sample with nothing cached traces its first two footprint neighbours
// together with itself: the same colour, record and weight cache as tracing
// itself and then estimating the footprint, which it does when its cache
// holds an estimate of another class.
TEST_F(WaterRenderTest, ASubSampleTracedWithItsNeighboursGivesTheOneAfterTheOther) {
  state_.params->wavinessFloat = 90;  // neighbours that see other things
  Job j;
  RenderOne(j, {30, 20, 110, 84});
  RenderContext& base = j.ctx();
  auto sameCache = [](const RenderContext& a, const RenderContext& b) {
    return a.lodSeed == b.lodSeed && a.lodFootprint == b.lodFootprint &&
           a.maxMarch == b.maxMarch &&
           std::memcmp(a.octaveWeight, b.octaveWeight, sizeof a.octaveWeight) == 0 &&
           std::memcmp(a.slopeSigma, b.slopeSigma, sizeof a.slopeSigma) == 0 &&
           std::memcmp(a.filteredSlopeVariance, b.filteredSlopeVariance,
                       sizeof a.filteredSlopeVariance) == 0;
  };
  int samples = 0;
  for (int y = 31; y < 109; y += 3)
    for (int x = 21; x < 83; x += 5) {
      const float px = 0.13f * float(x % 7), py = 0.11f * float(y % 9);
      RenderContext together = base, apart = base;
      FootprintCache empty, other;
      ClearFootprintCache(empty);
      ClearFootprintCache(other);
      other.key[0] = 123457;  // no record's class
      float a[4], b[4];
      PixelRecord ra, rb;
      SubSample(x, y, px, py, together, empty, a, ra);
      SubSample(x, y, px, py, apart, other, b, rb);
      ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << x << "," << y;
      ASSERT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << x << "," << y;
      ASSERT_TRUE(sameCache(together, apart)) << x << "," << y;
      ASSERT_EQ(std::memcmp(&empty.footprint[0], &other.footprint[1], sizeof(Footprint)), 0);
      base = apart;  // the next sample starts from what this one left
      ++samples;
    }
  EXPECT_GT(samples, 300);
}

// Sub-samples of a row traced together give what SubSample and ShadeSample
// one after the other give: colours, records, the footprint cache and the
// context's weight cache with its march length.
TEST_F(WaterRenderTest, SubSamplesTracedTogetherGiveTheOneAfterTheOther) {
  state_.params->wavinessFloat = 90;
  Job j;
  RenderOne(j, {30, 20, 110, 84});
  RenderContext& base = j.ctx();
  const ShadeSetup setup =
      PrepareShadeSetup(base, FloatOutput(*state_.params, gFilterRecord, block_));
  auto sameCache = [](const RenderContext& a, const RenderContext& b) {
    return a.lodSeed == b.lodSeed && a.lodFootprint == b.lodFootprint &&
           a.maxMarch == b.maxMarch &&
           std::memcmp(a.octaveWeight, b.octaveWeight, sizeof a.octaveWeight) == 0;
  };
  int together = 0;
  for (int y = 56; y < 109; y += 4)
    for (int x = 21; x < 83; x += 6) {
      // The first sample of a pixel fills the footprint cache and the
      // weights; the next ones may go together.
      FootprintCache cache;
      ClearFootprintCache(cache);
      float first[4];
      PixelRecord r0;
      SubSample(x, y, 0.5f, 0.5f, base, cache, first, r0);
      if (y % 8 == 0) {  // every sample estimates its footprint
        ClearFootprintCache(cache);
        cache.key[0] = 123457;  // no record's class
      }
      // In every other pixel the second and fourth lie in the next pixel, of
      // another seed.
      const bool across = (x / 6) % 2 == 0;
      const float px[4] = {0.0625f, across ? 1.0f : 0.125f, 0.1875f,
                           across ? 1.0f : 0.25f + 0.01f * float(x % 5)};
      const float py[4] = {0.5f, 0.5f, 0.9f, 0.5f};
      RenderContext a = base, b = base;
      FootprintCache ca = cache, cb = cache;
      float got[4][4], want[4][4];
      PixelRecord ra[4], rb[4];
      const int n = SubSamples(x, y, 4, px, py, a, setup, ca, got, ra);
      ASSERT_GE(n, 1);
      together += n > 1;
      for (int k = 0; k < n; ++k) {
        SubSample(x, y, px[k], py[k], b, cb, want[k], rb[k]);
        ShadeSample(want[k], b, rb[k], setup);
        ASSERT_EQ(std::memcmp(got[k], want[k], sizeof got[k]), 0) << x << "," << y << " " << k;
        ASSERT_EQ(std::memcmp(&ra[k], &rb[k], sizeof ra[k]), 0) << x << "," << y << " " << k;
      }
      ASSERT_TRUE(sameCache(a, b)) << x << "," << y;
      ASSERT_EQ(std::memcmp(&ca, &cb, sizeof ca), 0) << x << "," << y;
      base = b;
    }
  EXPECT_GT(together, 50);
}
