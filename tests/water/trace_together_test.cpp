// Rays traced together must give what tracing them one after the other
// gives: the same records and the same octave-weight cache afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "scene_fixture.h"
#include "water/TraceCorner.h"

namespace {

// The part of the context a trace changes.
bool SameCache(const RenderContext& a, const RenderContext& b) {
  return a.lodSeed == b.lodSeed && a.lodFootprint == b.lodFootprint &&
         std::memcmp(a.octaveWeight, b.octaveWeight, sizeof a.octaveWeight) == 0 &&
         std::memcmp(a.filteredSlopeVariance, b.filteredSlopeVariance,
                     sizeof a.filteredSlopeVariance) == 0 &&
         std::memcmp(a.slopeVarianceRaw, b.slopeVarianceRaw, sizeof a.slopeVarianceRaw) == 0 &&
         std::memcmp(a.slopeSigma, b.slopeSigma, sizeof a.slopeSigma) == 0;
}

TEST(TraceCorners2, GivesTheSequentialRecordsAndCache) {
  for (int style : {2, 1}) {
    SceneFixture s(96, 72);
    s.params.waterStyle = style;
    s.params.spin = 11;
    RenderContext& c = s.Derive();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> px(-1.0f, 96.0f), py(-1.0f, 72.0f);
    for (int i = 0; i < 300; ++i) {
      float x[2] = {px(rng), px(rng)}, y[2] = {py(rng), py(rng)};
      if (i % 5 == 0) y[0] = 2.0f;  // sky above the horizon
      uint32_t seeds[2] = {uint32_t(rng() % 50), uint32_t(rng() % 50)};
      if (i % 7 == 0) seeds[1] = seeds[0];      // the second reuses the first's weights
      if (i % 11 == 0) seeds[0] = c.lodSeed;    // the first reuses the cached weights
      RenderContext sequential = c;
      PixelRecord one[2], two[2];
      TraceCorner(x[0], y[0], sequential, one[0], s.job, seeds[0]);
      TraceCorner(x[1], y[1], sequential, one[1], s.job, seeds[1]);
      PixelRecord* const pair[2] = {&two[0], &two[1]};
      TraceCorners2(x, y, c, pair, s.job, seeds);
      ASSERT_EQ(std::memcmp(&one[0], &two[0], sizeof one[0]), 0) << i;
      ASSERT_EQ(std::memcmp(&one[1], &two[1], sizeof one[1]), 0) << i;
      ASSERT_TRUE(SameCache(sequential, c)) << i;
    }
  }
}

}  // namespace
