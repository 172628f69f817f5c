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

TEST(TraceCorners, GivesTheSequentialRecordsAndCache) {
  for (int style : {2, 1}) {
    SceneFixture s(96, 72);
    s.params.waterStyle = style;
    s.params.spin = 11;
    RenderContext& c = s.Derive();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> px(-1.0f, 96.0f), py(-1.0f, 72.0f);
    for (int i = 0; i < 300; ++i) {
      const int n = 2 + i % 3;  // two to four rays
      float x[4], y[4];
      uint32_t seeds[4];
      for (int k = 0; k < n; ++k) {
        x[k] = px(rng);
        y[k] = py(rng);
        seeds[k] = uint32_t(rng() % 50);
      }
      if (i % 5 == 0) y[0] = 2.0f;             // sky above the horizon
      if (i % 7 == 0) seeds[1] = seeds[0];      // the second reuses the first's weights
      if (i % 11 == 0) seeds[0] = c.lodSeed;    // the first reuses the cached weights
      RenderContext sequential = c;
      PixelRecord one[4], two[4];
      for (int k = 0; k < n; ++k) TraceCorner(x[k], y[k], sequential, one[k], s.job, seeds[k]);
      PixelRecord* const group[4] = {&two[0], &two[1], &two[2], &two[3]};
      TraceCorners(n, x, y, c, group, s.job, seeds);
      for (int k = 0; k < n; ++k) ASSERT_EQ(std::memcmp(&one[k], &two[k], sizeof one[k]), 0) << i;
      ASSERT_TRUE(SameCache(sequential, c)) << i;
    }
  }
}

}  // namespace
