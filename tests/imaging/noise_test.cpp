/*
 * Pins down the noise tables and the two scalar noise functions built on them. A seed fills a
 * table set, which Noise2 and Noise2q then read without changing it. The table tests fix the
 * source data and how a seed shifts it; the noise tests check zeros, period, range and smoothness.
 * The last test covers the overload that reaches its tables through the global pointer instead of
 * an argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "host/PluginGlobals.h"
#include "imaging/Noise.h"
#include "render/RenderDrivers.h"

namespace {

std::unique_ptr<NoiseTables> Prepared(int32_t seed) {
  auto t = std::make_unique<NoiseTables>();
  PrepareNoise(*t, seed);
  return t;
}

TEST(NoiseTables, BuiltInDataHasItsStatedShape) {
  const uint16_t first[16] = {1317, 807, 1939, 1586, 314, 127, 1935, 1264,
                              1847, 969, 1075, 1400, 1616, 1864, 282, 1750};
  EXPECT_EQ(std::memcmp(randomSource, first, sizeof first), 0);
  std::set<int> distinct;
  for (uint16_t v : randomSource) {
    // Values stay below 2048, yet not all of them occur: the 2048-range data has 1345 distinct
    // numbers, so it is not a permutation.
    ASSERT_LT(v, 2048);
    distinct.insert(v);
  }
  EXPECT_EQ(distinct.size(), 1345u);

  std::set<int> permutation(kReferencePermutation, kReferencePermutation + 256);
  // 256 distinct values among 256 entries mean that none repeats.
  EXPECT_EQ(permutation.size(), 256u);
  const uint8_t begins[12] = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53};
  EXPECT_EQ(std::memcmp(kReferencePermutation, begins, sizeof begins), 0);
}

TEST(NoiseTables, SeedsThatAgreeModuloTheTableSizesGiveEqualTables) {
  // The last seed is the largest for which s + 2048 still fits in 32 bits; -5 checks that negative
  // seeds wrap the same way.
  for (int32_t s : {1841, 0, -5, 2147483647 - 2048}) {
    auto a = Prepared(s), b = Prepared(s + 256), c = Prepared(s + 2048), d = Prepared(s + 1);
    EXPECT_EQ(std::memcmp(a->noisePermutation, b->noisePermutation, sizeof a->noisePermutation), 0);
    EXPECT_EQ(std::memcmp(a->randomTable, c->randomTable, sizeof a->randomTable), 0);
    EXPECT_NE(std::memcmp(a->noisePermutation, d->noisePermutation, sizeof a->noisePermutation), 0);
    // A shift of 256 is a full turn for the permutation but not for the longer random table, so
    // here the tables must differ.
    EXPECT_NE(std::memcmp(a->randomTable, b->randomTable, sizeof a->randomTable), 0);
  }
  auto t = Prepared(1841);
  for (int i = 0; i < 256; ++i) {
    // For i = 0 the index is 1841 & 255 = 49, so the seed rotates the reference table by 49
    // places.
    EXPECT_EQ(t->noisePermutation[i], kReferencePermutation[(i + 1841) & 255]);
    EXPECT_EQ(t->noisePermutation[i + 256], t->noisePermutation[i]);
  }
  // Every random number is a byte over 255, rounded to single precision.
  for (int i = 0; i < 2048; ++i) {
    const float r = t->randomTable[i];
    ASSERT_GE(r, 0.0f);
    ASSERT_LE(r, 1.0f);
    // The product is formed in double and rounded once; multiplying in single precision could
    // differ in the last bit.
    ASSERT_EQ(r, float(t->randomBytes[i] * 0.003921568627451));
    ASSERT_EQ(t->randomBytes[i], t->randomBytes[i] & 255);
  }
}

TEST(Noise, ZeroAtLatticePointsAndPeriodic) {
  auto t = Prepared(1841);
  for (int y = -300; y <= 300; y += 37)
    for (int x = -300; x <= 300; x += 29) {
      ASSERT_EQ(Noise2(*t, float(x), float(y)), 0.0f);
      ASSERT_EQ(Noise2q(*t, float(x), float(y)), 0.0f);
    }
  bool nonZero = false;
  for (float y = -3.0f; y < 3.0f; y += 0.375f)
    for (float x = -5.0f; x < 5.0f; x += 0.3125f) {  // steps exact in binary
      const float n = Noise2(*t, x, y), q = Noise2q(*t, x, y);
      nonZero = nonZero || n != 0.0f;
      // Equality is exact because the shifted coordinates are still represented without rounding,
      // so the fractions match.
      ASSERT_EQ(Noise2(*t, x + 256.0f, y), n);
      ASSERT_EQ(Noise2(*t, x, y - 512.0f), n);
      ASSERT_EQ(Noise2q(*t, x - 256.0f, y + 256.0f), q);
      ASSERT_LE(std::fabs(n), 1.0f);
      ASSERT_LE(std::fabs(q), 1.0f);
    }
  EXPECT_TRUE(nonZero);
  // floor(-0.5) = -1 lies in lattice column 255.
  EXPECT_EQ(Noise2(*t, -0.5f, 0.25f), Noise2(*t, 255.5f, 0.25f));
  EXPECT_EQ(Noise2q(*t, 0.25f, -0.5f), Noise2q(*t, 0.25f, 255.5f));
}

TEST(Noise, FadesDifferOnlyAwayFromCellCentres) {
  auto t = Prepared(99);
  int differing = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Both fades give exactly 0.5 in the middle of a cell.
      ASSERT_EQ(Noise2(*t, x + 0.5f, y + 0.5f), Noise2q(*t, x + 0.5f, y + 0.5f));
      differing += Noise2(*t, x + 0.2f, y + 0.7f) != Noise2q(*t, x + 0.2f, y + 0.7f);
    }
  // Of the 64 cells sampled off centre, more than half must tell the two fades apart.
  EXPECT_GT(differing, 32);
  // The noise varies smoothly: neighbours a thousandth apart stay close.
  for (float x = 0.0f; x < 4.0f; x += 0.1f)
    ASSERT_NEAR(Noise2(*t, x, 1.3f), Noise2(*t, x + 0.001f, 1.3f), 0.01f);
}

TEST(Noise, PreparesTheWorkingBlockTables) {
  auto globals = std::make_unique<PluginGlobals>();
  auto block = std::make_unique<WorkingBlock>();
  globals->workingBlock = block.get();
  gGlobals = globals.get();
  PrepareNoise(7);
  // The global is cleared before the local objects it points to go away, and so that the last call
  // runs without globals.
  gGlobals = nullptr;
  auto want = Prepared(7);
  EXPECT_EQ(std::memcmp(&block->noise, want.get(), sizeof *want), 0);
  PrepareNoise(7);  // without globals: nothing to fill
}

}  // namespace
