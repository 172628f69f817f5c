// Rays traced together must give what tracing them one after the other
// gives: the same records and the same octave-weight cache afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "scene_fixture.h"
#include "water/Footprint.h"
#include "water/TraceCorner.h"

namespace {

// The part of the context a trace changes.
bool SameCache(const RenderContext& a, const RenderContext& b) {
  return a.lodSeed == b.lodSeed && a.lodFootprint == b.lodFootprint && a.maxMarch == b.maxMarch &&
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

// The footprint estimate written out with its neighbours traced one by one.
Footprint ReferenceFootprint(float xs, float ys, const PixelRecord& record, RenderContext& ctx) {
  struct N {
    float x = 0, y = 0;
    bool traced = false, usable = false;
  };
  PixelRecord scratch;
  auto trace = [&](float dx, float dy, N& n) {
    TraceCorner(xs + dx, ys + dy, ctx, scratch, *ctx.job, record.seed);
    n = {scratch.sampleX, scratch.sampleY, true,
         scratch.kind == record.kind && scratch.outside == record.outside};
  };
  const float rx = record.sampleX, ry = record.sampleY;  // edge mode 0: no wrapping
  auto mx = [&](const N& n) { return rx - (n.x - rx); };
  auto my = [&](const N& n) { return ry - (n.y - ry); };
  N pp, pm, mp, mm;
  trace(0.5f, 0.5f, pp);
  if (pp.usable) {
    trace(0.5f, -0.5f, pm);
    if (pm.usable) return {pp.x - mx(pm), pp.y - my(pm), pp.x - pm.x, pp.y - pm.y};
    trace(-0.5f, 0.5f, mp);
    if (mp.usable) return {pp.x - mp.x, pp.y - mp.y, pp.x - mx(mp), pp.y - my(mp)};
  }
  trace(-0.5f, -0.5f, mm);
  if (mm.usable) {
    if (!pm.traced) trace(0.5f, -0.5f, pm);
    if (pm.usable) return {pm.x - mm.x, pm.y - mm.y, mx(mm) - pm.x, my(mm) - pm.y};
    if (!mp.traced) trace(-0.5f, 0.5f, mp);
    if (mp.usable) return {mx(mm) - mp.x, my(mm) - mp.y, mp.x - mm.x, mp.y - mm.y};
  }
  return {0, 0, 0, 0};
}

TEST(EstimateFootprint, GivesTheOneByOneEstimateAndCache) {
  SceneFixture s(96, 72);
  s.params.wavinessFloat = 90;  // neighbours that see other things
  RenderContext& c = s.Derive();
  std::mt19937 rng(4);
  // Rows about the horizon too, where a neighbour below can see water while
  // the record and the neighbour above it see the sky.
  std::uniform_real_distribution<float> px(0.0f, 95.0f), py(20.0f, 71.0f);
  int unusable = 0;
  for (int i = 0; i < 400; ++i) {
    const float x = px(rng), y = py(rng);
    PixelRecord r;
    TraceCorner(x, y, c, r, s.job, uint32_t(i % 13));
    RenderContext sequential = c;
    const Footprint want = ReferenceFootprint(x, y, r, sequential);
    const Footprint got = EstimateFootprint(x, y, r, c);
    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << i;
    ASSERT_TRUE(SameCache(sequential, c)) << i;
    PixelRecord n;
    TraceCorner(x + 0.5f, y + 0.5f, sequential, n, s.job, r.seed);
    unusable += n.kind != r.kind || n.outside != r.outside;
  }
  EXPECT_GT(unusable, 5);  // the cases where N+- is traced for nothing
}
