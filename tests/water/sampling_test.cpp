#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "imaging/MipBuild.h"
#include "imaging/NoiseTables.h"
#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"
#include "water/Sampling.h"
#include "water/Scene.h"
#include "water/Trace.h"

namespace {

// A 64 x 64 float image, white above row 32 and dark below it, with its mip
// levels, and a style-2 context that reads it through the reflection's
// address mode.
class LookupTest : public testing::Test {
 protected:
  void SetUp() override {
    image_ = CreateTiledImage(nullptr, kSize, kSize, RgbaFloat);
    ASSERT_NE(image_, nullptr);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const float g = y < kSize / 2 ? 1.0f : 0.1f + 0.002f * x;
        const float px[4] = {g, g * 0.5f, 0.25f, 1.0f};
        WritePixel(x, y, image_, 0, px);
      }
    }
    for (int k = 1; k <= image_->maxLevel; ++k)
      BuildMipLevel(image_, k - 1, IRect{0, 0, image_->height[k], image_->width[k]}, k);
    image_->addressMode = 2;

    std::memset(&ctx_, 0, sizeof ctx_);
    std::memset(&noise_, 0, sizeof noise_);
    for (int i = 0; i < 512; ++i) noise_.noisePermutation[i] = (i * 151 + 7) & 255;
    ctx_.noise = &noise_;
    ctx_.sourceImage = image_;
    ctx_.quality = 50;
    // The offset line far below the image: nothing is clipped.
    SetOffsetLine(2.0f);
  }
  void TearDown() override { DestroyTiledImage(image_); }

  void SetOffsetLine(float y) {
    ctx_.offsetLineStart[0] = -1.0f;
    ctx_.offsetLineStart[1] = y;
    ctx_.offsetLineEnd[0] = 2.0f;
    ctx_.offsetLineEnd[1] = y;
    ctx_.offsetLineDelta[0] = 3.0f;
    ctx_.offsetLineDelta[1] = 0.0f;
  }

  // The colour a single trilinear lookup gives at the level the filter chose.
  void SingleLookupAtChosenLevel(float u, float v, float out[4]) {
    float level = ctx_.fixedLod;
    if (level < 0.0f) level = 0.0f;
    const int l = static_cast<int>(level);
    LevelLookup(*image_, l, level - l, u, v, out);
  }

  static constexpr int kSize = 64;
  TiledImage* image_ = nullptr;
  RenderContext ctx_;
  NoiseTables noise_;
};

// A footprint stretched along y: 12 texels down, 1.5 across.
constexpr Footprint kTall = {0.0f, 12.0f / 64, 1.5f / 64, 0.0f};

TEST_F(LookupTest, RoundFootprintCostsOneLevelLookup) {
  const Footprint round = {3.0f / 64, 0.0f, 0.0f, 3.2f / 64};
  float filtered[4], single[4];
  FilteredLookup(round, 0.3f, 0.7f, kFootprintBoth, *image_, ctx_, filtered);
  EXPECT_NEAR(ctx_.fixedLod, std::log2(3.0f * (1.0f - 0.35f)), 1e-4);
  SingleLookupAtChosenLevel(0.3f, 0.7f, single);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(filtered[i], single[i]);
}

TEST_F(LookupTest, StretchedFootprintAveragesTapsAsRootMeanSquare) {
  // At v = 0.45 the taps reach from the white half into the dark half.
  float filtered[4], single[4];
  FilteredLookup(kTall, 0.5f, 0.45f, kFootprintBoth, *image_, ctx_, filtered);
  SingleLookupAtChosenLevel(0.5f, 0.45f, single);
  EXPECT_LT(filtered[0], 0.99f);
  EXPECT_GT(filtered[0], 0.3f);
  EXPECT_NE(filtered[0], single[0]);
  // Blue is constant: its root mean square is that constant.
  EXPECT_NEAR(filtered[2], 0.25f, 1e-3);
}

TEST_F(LookupTest, TapsBelowTheOffsetLineAreDropped) {
  float open[4], clipped[4];
  FilteredLookup(kTall, 0.5f, 0.45f, kFootprintBoth, *image_, ctx_, open);
  SetOffsetLine(0.47f);
  FilteredLookup(kTall, 0.5f, 0.45f, kFootprintBoth, *image_, ctx_, clipped);
  EXPECT_GT(clipped[0], open[0]);
  EXPECT_GT(clipped[0], 0.9f);
  // With the line running the other way the kept side is below it: the
  // taps from the lower end of the filter up to the crossing remain.
  SetOffsetLine(0.5f);
  ctx_.offsetLineStart[0] = 2.0f;
  ctx_.offsetLineEnd[0] = -1.0f;
  ctx_.offsetLineDelta[0] = -3.0f;
  float below[4];
  FilteredLookup(kTall, 0.5f, 0.45f, kFootprintBoth, *image_, ctx_, below);
  EXPECT_LT(below[0], open[0]);
  EXPECT_LT(below[0], 0.35f);
}

TEST_F(LookupTest, JitterFreeLookupIsRepeatable) {
  float first[4], again[4];
  FilteredLookup(kTall, 0.37f, 0.41f, kFootprintBoth, *image_, ctx_, first);
  // Other lookups in between change the scratch state, not the result.
  float other[4];
  FilteredLookup({0.1f, 0.0f, 0.0f, 0.02f}, 0.8f, 0.9f, kFootprintBoth, *image_, ctx_, other);
  FilteredLookup(kTall, 0.37f, 0.41f, kFootprintBoth, *image_, ctx_, again);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i], again[i]);
}

TEST_F(LookupTest, JitteredLookupReadsOneOfTheTwoLevels) {
  ctx_.jitter = 1;
  float colour[4], low[4], high[4];
  for (int seed : {0, 37, 74, 111}) {
    JitteredLevelLookup(*image_, 1, 0.5f, 0.4f, 0.6f, colour, seed, noise_.noisePermutation);
    SampleBilinear(0.4f, 0.6f, image_, 1, low);
    SampleBilinear(0.4f, 0.6f, image_, 2, high);
    EXPECT_TRUE(colour[0] == low[0] || colour[0] == high[0]) << seed;
  }
  // The jittered filter still lands between the two halves' colours.
  float filtered[4];
  FilteredLookup(kTall, 0.5f, 0.45f, kFootprintBoth, *image_, ctx_, filtered);
  EXPECT_GT(filtered[0], 0.1f);
  EXPECT_LE(filtered[0], 1.01f);
}

TEST_F(LookupTest, FullBlurGivesTheCoarsestLevel) {
  ctx_.sampleBlur = 1.0f;
  float filtered[4], coarsest[4];
  FilteredLookup(kTall, 0.2f, 0.8f, kFootprintBoth, *image_, ctx_, filtered);
  ReadPixel(0, 0, image_, image_->maxLevel, coarsest);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(filtered[i], coarsest[i], 1e-4) << i;
  // Beyond full blur the level stays clamped at the coarsest.
  ctx_.sampleBlur = 3.0f;
  FilteredLookup(kTall, 0.2f, 0.8f, kFootprintBoth, *image_, ctx_, filtered);
  EXPECT_NEAR(filtered[0], coarsest[0], 1e-4);
}

TEST_F(LookupTest, HugeFootprintFallsBackToOneLookup) {
  const Footprint huge = {0.0f, 0.6f, 0.05f, 0.0f};
  float filtered[4], single[4];
  FilteredLookup(huge, 0.5f, 0.3f, kFootprintBoth, *image_, ctx_, filtered);
  SingleLookupAtChosenLevel(0.5f, 0.3f, single);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(filtered[i], single[i]);
}

TEST_F(LookupTest, MissingPointOrFootprint) {
  float out[4] = {1, 1, 1, 1};
  FilteredLookup(kTall, std::nanf(""), 0.5f, kFootprintBoth, *image_, ctx_, out);
  for (float c : out) EXPECT_EQ(c, 0.0f);
  // Without a footprint the lookup takes the fixed level and resets it.
  ctx_.fixedLod = 2.0f;
  float fixed[4], level2[4];
  FilteredLookup({0, 0, 0, 0}, 0.5f, 0.25f, kFootprintNone, *image_, ctx_, fixed);
  LevelLookup(*image_, 2, 0.0f, 0.5f, 0.25f, level2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fixed[i], level2[i]);
  EXPECT_EQ(ctx_.fixedLod, 0.0f);
}

TEST_F(LookupTest, FlatStyleIsIsotropic) {
  ctx_.flatStyle = 1;
  float filtered[4], level[4];
  FilteredLookup(kTall, 0.5f, 0.45f, kFootprintBoth, *image_, ctx_, filtered);
  const float l = std::log2(12.0f);
  LevelLookup(*image_, static_cast<int>(l), l - static_cast<int>(l), 0.5f, 0.45f, level);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(filtered[i], level[i], 1e-6);
}

// The batched lookups against one LevelLookup per point, bit for bit, on an
// Rgba8 image (the batched sampler's format) in every address mode: points
// the mode leaves without a sample, levels the sky mode pushes up, and more
// points than one batch holds.
TEST(LevelLookups, GiveTheBitsOfOneLevelLookupPerPoint) {
  TiledImage* image = CreateTiledImage(nullptr, 300, 200, Rgba8);
  ASSERT_NE(image, nullptr);
  std::mt19937 rng(41);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) WriteTexelWord(x, y, image, 0, uint32_t(rng()));
  BuildMipLevels(image);
  std::uniform_real_distribution<float> unit(-0.3f, 1.3f), frac(0.0f, 1.0f);
  constexpr int32_t kCount = 2 * kLookupBatch + 3;
  for (int32_t mode = AddressNone; mode <= AddressWrapStaggered; ++mode) {
    image->addressMode = mode;
    for (int32_t level : {0, 2, image->maxLevel - 1, image->maxLevel}) {
      for (float f : {0.0f, 0.3f, frac(rng)}) {
        float u[kCount], v[kCount], got[kCount][4], want[kCount][4];
        for (int32_t i = 0; i < kCount; ++i) {
          u[i] = unit(rng);
          v[i] = unit(rng);
          LevelLookup(*image, level, f, u[i], v[i], want[i]);
        }
        LevelLookups(*image, level, f, kCount, u, v, got);
        for (int32_t i = 0; i < kCount; ++i)
          ASSERT_EQ(std::memcmp(got[i], want[i], sizeof got[i]), 0)
              << "mode " << mode << " level " << level << " frac " << f << " at " << u[i] << ", " << v[i];
      }
    }
  }
  DestroyTiledImage(image);
}

TEST(CrossingParameter, WhereTheSegmentMeetsTheLine) {
  const float s[2] = {0.0f, 0.5f}, e[2] = {1.0f, 0.5f};
  const float p0[2] = {0.2f, 0.3f}, p1[2] = {0.4f, 0.8f};
  EXPECT_NEAR(CrossingParameter(p0, p1, s, e), 0.4f, 1e-6);
  const float q0[2] = {0.2f, 0.3f}, q1[2] = {0.9f, 0.3f};
  EXPECT_EQ(CrossingParameter(q0, q1, s, e), 0.5f);  // parallel
}

TEST(MergeFootprint, LongestAxisAndTheOneMostAcrossIt) {
  const Footprint estimated = {0.01f, 0.0f, 0.0f, 0.02f};
  const Footprint spread = {0.0f, 0.05f, 0.03f, 0.001f};
  const Footprint m = MergeFootprint(spread, estimated);
  EXPECT_EQ(m.du2, 0.0f);
  EXPECT_EQ(m.dv2, 0.05f);  // the record's first axis is the longest
  EXPECT_EQ(m.du1, 0.03f);  // and its second lies most across it
  EXPECT_EQ(m.dv1, 0.001f);
  // A tie across the longest goes to the estimate's second axis.
  const Footprint square = {0.02f, 0.0f, 0.0f, 0.02f};
  const Footprint none = {0.0f, 0.0f, 0.0f, 0.0f};
  const Footprint t = MergeFootprint(none, square);
  EXPECT_EQ(t.du2, 0.02f);
  EXPECT_EQ(t.du1, 0.0f);
  EXPECT_EQ(t.dv1, 0.02f);
}

}  // namespace
