#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "image_test_support.h"
#include "imaging/MipBuild.h"
#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"
#include "support/tiled_image_ptr.h"

namespace {

using testsupport::TiledImagePtr;
using testsupport::MakeTiledImage;

TEST(FilterTables, IntegerWeightsSumExactlyAtEveryPhase) {
  FilterTables t;
  BuildFilterTables(&t);
  for (int p = 0; p < 128; ++p) {
    int32_t sum8 = 0, sum16 = 0;
    float sumF = 0;
    // The five taps A to E occupy consecutive table rows, so adding i to the first row's index
    // walks through them at one phase.
    for (int i = 0; i < 5; ++i) {
      sum8 += t.table[kFilterInt8A + i][p].i;
      sum16 += t.table[kFilterInt16A + i][p].i;
      sumF += t.table[kFilterSampleA + i][p].f;
    }
    // The sum must be exact, not just close: with both axes at 2048 the weights of a 5 x 5 sample
    // total 2048 x 2048 = 2^22, the divisor used in the reference below.
    ASSERT_EQ(sum8, 2048) << p;
    ASSERT_EQ(sum16, 32768) << p;
    ASSERT_NEAR(sumF, 1.0f, 1e-6f) << p;
  }
  // On a pixel centre (phase 64) the centre tap C is the largest but not all.
  const int32_t c = t.table[kFilterInt8A + 2][64].i;
  for (int i : {0, 1, 3, 4}) EXPECT_LT(t.table[kFilterInt8A + i][64].i, c);
  EXPECT_LT(c, 2048);
  // Halfway between two pixels (phase 0) the taps x0 - 1 (D) and x0 (C)
  // carry nearly equal weights, far above the others.
  const int32_t d0 = t.table[kFilterInt8A + 3][0].i, c0 = t.table[kFilterInt8A + 2][0].i;
  EXPECT_NEAR(double(d0) / c0, 1.0, 0.2);
  EXPECT_GT(d0 + c0, 1800);
  // Every image carries the same tables.
  TiledImagePtr image = MakeTiledImage(3, 3, Rgba8);
  EXPECT_EQ(std::memcmp(&image->filterTables, &t, sizeof t), 0);
}

// The 5 x 5 sum written out plainly from the clamped texel reader; wrapping
// edge modes wrap the tap first (levels at least 5 pixels wide and high).
void ReferenceSampleRgba8(const TiledImage* image, int32_t level, float x, float y, float out[4]) {
  const float sx = float(double(x) + 0.5), sy = float(double(y) + 0.5);
  const int32_t x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
  const int px = std::min(127, int32_t(double(sx - float(x0)) * 128.0));
  const int py = std::min(127, int32_t(double(sy - float(y0)) * 128.0));
  const bool wrapX = image->edgeMode == EdgeWrap || image->edgeMode == EdgeWrapHorizontal;
  const bool wrapY = image->edgeMode == EdgeWrap;
  auto wrap = [](int32_t t, int32_t n) { return ((t % n) + n) % n; };
  const auto& t = image->filterTables.table;
  int64_t total[4] = {0, 0, 0, 0};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      uint8_t v[4];
      const int32_t tx = wrapX ? wrap(x0 - 2 + c, image->width[level]) : x0 - 2 + c;
      const int32_t ty = wrapY ? wrap(y0 - 2 + r, image->height[level]) : y0 - 2 + r;
      ReadTexelRgba8(tx, ty, image, level, v);
      const int64_t w = int64_t(t[9 - c][px].i) * t[9 - r][py].i;
      for (int ch = 0; ch < 4; ++ch) total[ch] += w * v[ch];
    }
  }
  for (int ch = 0; ch < 4; ++ch) out[ch] = float(double(total[ch]) / (1 << 22));
}

// The kernels the processor can run for the pair sampler (kSamplePairAuto
// among them).
std::vector<SamplePairKernel> PairKernels() {
  std::vector<SamplePairKernel> kernels;
  for (SamplePairKernel k : {kSamplePairAuto, kSamplePairSse41, kSamplePairAvx2})
    if (SamplePairKernelAvailable(k)) kernels.push_back(k);
  return kernels;
}

// Single samples (level 0) and pairs (level 0 at the point, level 1 at half
// of it) on the fast path inside one tile, across tile seams (two columns
// and rows of tiles at level 0, two columns at level 1) and past the
// borders, in every edge mode, against the plain sum.
TEST(SampleLevel, FastAndEdgePathsAgreeWithThePlainSum) {
  TiledImagePtr image = MakeTiledImage(1100, 530, Rgba8);
  imagetest::FillRandom(image.get(), 3);
  BuildMipLevels(image.get());
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> ux(-4.0f, 1104.0f), uy(-4.0f, 534.0f);
  std::vector<std::pair<float, float>> points = {
      {100.3f, 200.7f}, {506.9f, 20.0f},   {509.5f, 300.2f}, {511.0f, 511.0f},  // tile seams
      {1022.2f, 3.3f},  {1023.6f, 509.4f}, {1030.0f, 400.0f},                    // seams of level 1
      {0.0f, 0.0f},     {1099.4f, 529.9f}, {-0.7f, 3.0f},    {2.0f, -3.2f},     // edges
      {1101.0f, 200.0f}, {60.0f, 531.5f},
  };
  for (int i = 0; i < 400; ++i) points.push_back({ux(rng), uy(rng)});
  const std::vector<SamplePairKernel> kernels = PairKernels();
  for (int32_t edge : {EdgeClamp, EdgeWrap, EdgeWrapHorizontal}) {
    image->edgeMode = edge;
    for (auto [x, y] : points) {
      float got[4], want[4];
      SampleLevel(image.get(), 0, x, y, got);
      ReferenceSampleRgba8(image.get(), 0, x, y, want);
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(got[ch], want[ch], 1e-3f) << x << ", " << y << " edge mode " << edge;
      const float px[2] = {x, x * 0.5f}, py[2] = {y, y * 0.5f};
      float wantNext[4];
      ReferenceSampleRgba8(image.get(), 1, px[1], py[1], wantNext);
      for (SamplePairKernel kernel : kernels) {
        float pair[2][4];
        SampleLevelPairRgba8(image.get(), 0, px, py, pair, kernel);
        for (int ch = 0; ch < 4; ++ch) {
          ASSERT_NEAR(pair[0][ch], want[ch], 1e-3f)
              << x << ", " << y << " edge mode " << edge << " kernel " << kernel;
          ASSERT_NEAR(pair[1][ch], wantNext[ch], 1e-3f)
              << x << ", " << y << " edge mode " << edge << " kernel " << kernel;
        }
      }
    }
  }
}

// The pair sampler against two SampleLevel calls, bit for bit, at every
// level down to the 1 x 1 one (where every tap is an edge tap), with
// coordinates out of any range (the split clamps them, NaN too), random bit
// patterns and points just short of a phase boundary.
TEST(SampleLevelPair, EveryKernelGivesTheBitsOfTwoSingleSamples) {
  TiledImagePtr image = MakeTiledImage(1100, 600, Rgba8);
  imagetest::FillRandom(image.get(), 11);
  BuildMipLevels(image.get());
  ASSERT_GE(image->maxLevel, 10);
  std::mt19937 rng(17);
  const float odd[] = {NAN, INFINITY, -INFINITY, 3.0e9f, -3.0e9f, 1.0e9f, -1.0e9f, -0.5f, -2.5f};
  int64_t compared = 0;
  for (SamplePairKernel kernel : PairKernels()) {
    for (int32_t edge : {EdgeClamp, EdgeWrap, EdgeWrapHorizontal}) {
      image->edgeMode = edge;
      for (int32_t level = 0; level < image->maxLevel; ++level) {
        std::uniform_real_distribution<float> ux(-6.0f, float(image->width[level]) + 6.0f);
        std::uniform_real_distribution<float> uy(-6.0f, float(image->height[level]) + 6.0f);
        for (int i = 0; i < 300; ++i) {
          float x[2] = {ux(rng), ux(rng) * 0.5f}, y[2] = {uy(rng), uy(rng) * 0.5f};
          float* slot[4] = {&x[0], &y[0], &x[1], &y[1]};
          if (i < 36) {  // each odd value in each of the four coordinates
            *slot[i % 4] = odd[i / 4];
          } else if (i < 100) {  // any bit pattern: tiny, negative, huge, NaN
            const uint32_t bits = uint32_t(rng());
            std::memcpy(slot[i % 4], &bits, sizeof bits);
          } else if (i < 140) {  // just below a texel centre's half (phases near 0 and 127)
            const float below = std::nextafter(std::floor(*slot[i % 4]) + 0.5f, -INFINITY);
            *slot[i % 4] = below - (i % 8 < 4 ? 0.0f : 1.0f);
          }
          float got[2][4], want[2][4];
          SampleLevelPairRgba8(image.get(), level, x, y, got, kernel);
          SampleLevel(image.get(), level, x[0], y[0], want[0]);
          SampleLevel(image.get(), level + 1, x[1], y[1], want[1]);
          ASSERT_EQ(std::memcmp(got, want, sizeof got), 0)
              << "kernel " << kernel << " edge mode " << edge << " level " << level << " at (" << x[0]
              << ", " << y[0] << ") and (" << x[1] << ", " << y[1] << "): " << got[0][0] << " "
              << want[0][0] << ", " << got[1][0] << " " << want[1][0];
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
}

TEST(SampleLevel, UniformImagesSampleToTheirValueInEveryFormat) {
  struct Case {
    PixelFormat format;
    float want[4];
  };
  // Expected values are in stored units, so a missing alpha comes back as full scale: 255 for 8
  // bits, 32768 for 16.
  const Case cases[] = {
      {Rgba8, {200, 100, 50, 255}},  {Gray8, {77, 77, 77, 255}},
      {Rgba16, {32768, 1000, 3, 32768}}, {Gray16, {20000, 20000, 20000, 32768}},
      {RgbaFloat, {0.5f, 0.25f, 3.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    TiledImagePtr image = MakeTiledImage(70, 40, c.format);
    float in[4] = {c.want[0] * image->invFullScale, c.want[1] * image->invFullScale,
                   c.want[2] * image->invFullScale, c.want[3] * image->invFullScale};
    // WritePixel ignores gray formats, so those two need their own writers; otherwise the image
    // would stay at zero.
    if (c.format == Gray8) WriteTexel8(0, 0, image.get(), 0, 77);
    else if (c.format == Gray16) WriteTexel16(0, 0, image.get(), 0, 20000);
    else WritePixel(0, 0, image.get(), 0, in);
    imagetest::FillLevel(image.get(), 0, TexelAddress(image.get(), 0, 0, 0));
    for (auto [x, y] : {std::pair{30.2f, 20.9f}, {0.1f, 0.1f}, {69.0f, 39.6f}, {-10.0f, 5.0f}}) {
      float out[4];
      SampleLevel(image.get(), 0, x, y, out);
      // Integer formats get a tolerance of zero, which holds because their weights sum exactly at
      // every phase.
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(out[ch], c.want[ch], c.format == RgbaFloat ? 1e-5f : 0.0f)
            << c.format << " at " << x << ", " << y << " channel " << ch;
    }
  }
  TiledImagePtr vector = MakeTiledImage(8, 8, Vector16);
  // The output starts at 1 so that the zeros below show that the sampler wrote it for a format it
  // does not filter.
  float out[4] = {1, 1, 1, 1};
  SampleLevel(vector.get(), 0, 3, 3, out);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[3], 0.0f);
}

TEST(SampleLevel, EdgeModesNearTheRightEdge) {
  // Left column white, everything else black.
  TiledImagePtr image = MakeTiledImage(32, 16, Gray8);
  for (int y = 0; y < 16; ++y) WriteTexel8(0, y, image.get(), 0, 255);
  float clamp[4], wrap[4], wrapH[4];
  image->edgeMode = EdgeClamp;
  // At x = 31 the footprint is columns 29 to 33. Columns 32 and 33 become 31 when clamped, but 0
  // and 1 when wrapped, and column 0 is white.
  SampleLevel(image.get(), 0, 31.0f, 8.0f, clamp);
  image->edgeMode = EdgeWrap;
  SampleLevel(image.get(), 0, 31.0f, 8.0f, wrap);
  image->edgeMode = EdgeWrapHorizontal;
  SampleLevel(image.get(), 0, 31.0f, 8.0f, wrapH);
  EXPECT_EQ(clamp[0], 0.0f);  // the black edge column repeats
  EXPECT_GT(wrap[0], 5.0f);   // the white left edge mixes in
  // At y = 8 the rows 6 to 10 lie inside the image, so vertical wrapping makes no difference.
  EXPECT_EQ(wrapH[0], wrap[0]);

  // With the right column white, clamping repeats it past the edge.
  TiledImagePtr right = MakeTiledImage(32, 16, Gray8);
  for (int y = 0; y < 16; ++y) WriteTexel8(31, y, right.get(), 0, 255);
  // Columns 38 to 42 all clamp to 31, so the weights add up to pure white.
  SampleLevel(right.get(), 0, 40.0f, 8.0f, clamp);
  EXPECT_EQ(clamp[0], 255.0f);
}

TEST(SampleMip, FractionZeroReadsOneLevelAndSingleLevelsWork) {
  TiledImagePtr image = MakeTiledImage(16, 16, Rgba8);
  const uint32_t grey = PackRgba8(100, 100, 100, 255), white = PackRgba8(255, 255, 255, 255);
  imagetest::FillLevel(image.get(), 0, &grey);
  BuildMipLevels(image.get());
  // The white levels are written after the build, which would otherwise overwrite them. Grey at
  // levels 1 and 3 next to white at 2 and 4 makes any blend between neighbours visible.
  imagetest::FillLevel(image.get(), 2, &white);
  imagetest::FillLevel(image.get(), 4, &white);
  ASSERT_EQ(image->maxLevel, 4);
  float out[4];
  SampleMip(image.get(), 1, 0.0f, 0.5f, 0.5f, out);
  EXPECT_EQ(out[0], 100.0f);
  // Even a tiny fraction must bring in the next level: 100 + 0.0001 x 155 = 100.0155.
  SampleMip(image.get(), 1, 0.0001f, 0.5f, 0.5f, out);
  EXPECT_GT(out[0], 100.0f);
  EXPECT_LT(out[0], 100.1f);
  // The level is limited so that a coarser neighbour exists, and the fraction still applies: (100
  // + 255) / 2 = 177.5.
  SampleMip(image.get(), 99, 0.5f, 0.5f, 0.5f, out);  // levels 3 and 4
  EXPECT_NEAR(out[0], 177.5f, 1e-3f);
  SampleMipNormalised(image.get(), 1, 0.0f, 0.5f, 0.5f, out);
  EXPECT_FLOAT_EQ(out[0], 100.0f / 255.0f);

  TiledImagePtr single = MakeTiledImage(1, 1, Rgba8);
  WriteTexelWord(0, 0, single.get(), 0, white);
  // With a single level there is no neighbour to blend with, so a fraction of 0.5 must not read
  // past it.
  SampleMip(single.get(), 0, 0.5f, 0.5f, 0.5f, out);
  EXPECT_EQ(out[0], 255.0f);
  EXPECT_EQ(out[3], 255.0f);
}

// Trilinear Rgba8 samples (taken two levels at a time) against SampleLevel at
// both levels mixed as the scalar sampler mixes them, bit for bit, also
// through SampleMipNormalised.
TEST(SampleMip, MixedRgba8LevelsAreTheirTwoSamplesMixed) {
  TiledImagePtr image = MakeTiledImage(700, 520, Rgba8);
  imagetest::FillRandom(image.get(), 23);
  BuildMipLevels(image.get());
  const int32_t top = image->maxLevel - 1;
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
  for (int32_t level : {-2, 0, 1, 3, top, top + 5}) {
    for (float fraction : {0.25f, 1e-7f, 0.999f, 1.0f, -0.5f}) {
      for (int i = 0; i < 60; ++i) {
        const float u = unit(rng), v = unit(rng);
        const int32_t l = std::clamp(level, 0, top);
        float a[4], b[4], want[4], got[4], gotNormalised[4];
        SampleLevel(image.get(), l, u * image->scaleU[l] - 0.5f, v * image->scaleV[l] - 0.5f, a);
        SampleLevel(image.get(), l + 1, u * image->scaleU[l + 1] - 0.5f, v * image->scaleV[l + 1] - 0.5f, b);
        for (int c = 0; c < 4; ++c) want[c] = a[c] + (b[c] - a[c]) * fraction;
        SampleMip(image.get(), level, fraction, u, v, got);
        ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << level << " " << fraction << " " << u << ", " << v;
        SampleMipNormalised(image.get(), level, fraction, u, v, gotNormalised);
        for (int c = 0; c < 4; ++c) want[c] *= image->invFullScale;
        ASSERT_EQ(std::memcmp(gotNormalised, want, sizeof got), 0) << level << " " << fraction;
      }
    }
  }
}

// The batch against one SampleMipNormalised per point, bit for bit, for
// every kernel: mixed Rgba8 levels (two points at a time with AVX-512, an odd
// one left over), unmixed points (fraction 0), other formats and an image
// of a single level.
TEST(SampleMipNormalisedBatch, EveryKernelGivesTheBitsOfOneCallPerPoint) {
  struct Case {
    int32_t width, height;
    PixelFormat format;
  };
  const Case cases[] = {{700, 520, Rgba8}, {90, 40, Rgba8}, {1, 1, Rgba8}, {130, 70, Rgba16}};
  std::vector<SamplePairKernel> kernels = PairKernels();
  if (SamplePairKernelAvailable(kSamplePairAvx512)) kernels.push_back(kSamplePairAvx512);
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f), frac(0.0f, 1.0f);
  for (const Case& c : cases) {
    TiledImagePtr image = MakeTiledImage(c.width, c.height, c.format);
    imagetest::FillRandom(image.get(), 37);
    BuildMipLevels(image.get());
    for (SamplePairKernel kernel : kernels) {
      for (int32_t count : {1, 2, 3, 8, 9}) {
        for (int round = 0; round < 20; ++round) {
          int32_t level[9];
          float fraction[9], u[9], v[9], got[9][4], want[9][4];
          for (int32_t i = 0; i < count; ++i) {
            level[i] = int32_t(rng() % 12) - 1;
            fraction[i] = rng() % 4 == 0 ? 0.0f : frac(rng);
            u[i] = unit(rng);
            v[i] = unit(rng);
            SampleMipNormalised(image.get(), level[i], fraction[i], u[i], v[i], want[i]);
          }
          SampleMipNormalisedBatch(image.get(), count, level, fraction, u, v, got, kernel);
          for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(std::memcmp(got[i], want[i], sizeof got[i]), 0)
                << c.width << " x " << c.height << " format " << c.format << " kernel " << kernel
                << " point " << i << " of " << count << ": level " << level[i] << " fraction "
                << fraction[i] << " at " << u[i] << ", " << v[i];
        }
      }
    }
  }
}

TEST(RemapCoordinates, AddressModes) {
  TiledImagePtr image = MakeTiledImage(512, 512, Rgba8);  // maxLevel 9
  ASSERT_EQ(image->maxLevel, 9);
  struct Case {
    int32_t mode;
    float u, v, lod;
    int32_t flags;
    float wantU, wantV, wantLod;
  };
  // Bit 4 appears where a mode acts on an outside coordinate, bit 1 joins it where the lod is
  // raised, and mode 1 reports 6 while leaving the coordinates alone. In mode 2 a negative v
  // raises the lod towards maxLevel, whereas v = 1.5 is just clamped.
  const Case cases[] = {
      {5, 1.25f, -0.25f, 0, 4, 0.25f, 0.75f, 0},
      {5, -1.0f, 0.5f, 0, 4, 1.0f, 0.5f, 0},
      {6, 2.5f, 1.0f, 0, 4, 0.5f, 0.0f, 0},
      {3, 0.5f, 1.0f, 0, 4, 0.5f, 1.0f, 0},
      {3, -3.0f, 7.0f, 0, 4, 0.0f, 1.0f, 0},
      {2, 0.5f, -0.5f, 1, 5, 0.5f, 0.0f, 1 + (1 - std::pow(2.0f, -1.5f)) * 8},
      {2, -0.25f, 1.5f, 2, 4, 0.25f, 1.0f, 2},
      {2, 1.25f, -3.0f, 0, 5, 0.75f, 0.0f, (1 - std::pow(2.0f, -3.0f)) * 9},
      {4, -0.25f, 1.5f, 0, 4, 0.75f, 1.0f, 0},
      {7, 0.25f, 1.25f, 0, 4, 0.25f, 0.75f, 0},  // odd repeat: v mirrored, u = 0.5 - u
      {7, 0.25f, 2.25f, 0, 4, 0.25f, 0.25f, 0},
      {1, 1.5f, 0.5f, 0, 6, 1.5f, 0.5f, 0},
      {0, 1.5f, -0.5f, 0, 0, 1.5f, -0.5f, 0},
      {3, 1.0f, 0.999f, 0, 0, 1.0f, 0.999f, 0},  // inside: u = 1 counts, v = 1 does not
  };
  for (const Case& c : cases) {
    // RemapCoordinates changes its arguments in place, so each case works on copies and keeps the
    // inputs for the messages.
    float u = c.u, v = c.v, lod = c.lod;
    EXPECT_EQ(RemapCoordinates(u, v, lod, c.mode, image.get()), c.flags)
        << "mode " << c.mode << " (" << c.u << ", " << c.v << ")";
    EXPECT_FLOAT_EQ(u, c.wantU) << "mode " << c.mode << " (" << c.u << ", " << c.v << ")";
    EXPECT_FLOAT_EQ(v, c.wantV) << "mode " << c.mode << " (" << c.u << ", " << c.v << ")";
    EXPECT_NEAR(lod, c.wantLod, 1e-5f) << "mode " << c.mode;
  }
  float u = 0.5f, v = -0.5f, lod = 1;
  RemapCoordinates(u, v, lod, 2, image.get());
  // 2^-1.5 is 0.3536, so the lod rises by 0.6464 x 8 = 5.17 from 1, where 8 is the distance left
  // to maxLevel.
  EXPECT_NEAR(lod, 6.17f, 0.01f);
}

TEST(SampleBilinear, InterpolatesAndTreatsMissingCornersAsTransparent) {
  // A horizontal ramp: column x holds 10 x.
  TiledImagePtr image = MakeTiledImage(16, 4, Gray8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) WriteTexel8(x, y, image.get(), 0, uint8_t(10 * x));
  float out[4];
  // u x 16 - 0.5 = 4.25: a quarter of the way from column 4 to column 5.
  SampleBilinear(4.75f / 16.0f, 0.3f, image.get(), 0, out);
  EXPECT_NEAR(out[0], 42.5f / 255.0f, 1e-5f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);

  // Address mode 1: the corner past the right edge is transparent black.
  image->addressMode = 1;
  // 15.75 - 0.5 = 15.25, so column 15 (value 150) weighs three quarters and the absent column 16
  // one quarter. That quarter adds nothing to colour or alpha.
  SampleBilinear(15.75f / 16.0f, 0.3f, image.get(), 0, out);
  EXPECT_NEAR(out[3], 0.75f, 1e-5f);
  EXPECT_NEAR(out[0], 0.75f * 150.0f / 255.0f, 1e-5f);
}

}  // namespace
