// Rays traced together must give what tracing them one after the other
// gives: the same records and the same octave-weight cache afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "scene_fixture.h"
#include "water/PixelRecord.h"
#include "water/Sampling.h"
#include "water/Trace.h"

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
      // Two to seven rays: more than a group holds go group after group.
      const int n = 2 + i % 6;
      float x[7], y[7];
      uint32_t seeds[7];
      for (int k = 0; k < n; ++k) {
        x[k] = px(rng);
        y[k] = py(rng);
        seeds[k] = uint32_t(rng() % 50);
      }
      if (i % 5 == 0) y[0] = 2.0f;             // sky above the horizon
      if (i % 7 == 0) seeds[1] = seeds[0];      // the second reuses the first's weights
      if (i % 11 == 0) seeds[0] = c.lodSeed;    // the first reuses the cached weights
      RenderContext sequential = c;
      PixelRecord one[7], two[7];
      for (int k = 0; k < n; ++k) TraceCorner(x[k], y[k], sequential, one[k], s.job, seeds[k]);
      PixelRecord* const group[7] = {&two[0], &two[1], &two[2], &two[3], &two[4], &two[5], &two[6]};
      TraceCorners(n, x, y, c, group, s.job, seeds);
      for (int k = 0; k < n; ++k) ASSERT_EQ(std::memcmp(&one[k], &two[k], sizeof one[k]), 0) << i;
      ASSERT_TRUE(SameCache(sequential, c)) << i;
    }
  }
}

// Corners traced until a record stops them: the records up to the stop and
// the cache of the traces one after the other, whether or not the context
// holds the seed's weights (marched together or not).
TEST(TraceCorners, UntilAStopGiveTheSequentialRecordsAndCache) {
  SceneFixture s(96, 72);
  s.params.spin = 11;
  RenderContext& c = s.Derive();
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> px(-1.0f, 96.0f), py(-1.0f, 72.0f);
  const StopAfter stopAt = [](int index, const PixelRecord&, const void* argument) {
    return index == *static_cast<const int*>(argument);
  };
  int together = 0;
  for (int i = 0; i < 240; ++i) {
    const int n = 2 + i % 3;   // two to four positions
    const int stop = i % 5;    // stop after this one (4: never)
    const uint32_t seed = uint32_t(rng() % 50);
    if (i % 2 == 0) {
      PixelRecord first;  // the context takes this seed's weights (mostly)
      TraceCorner(px(rng), py(rng) * 0.5f + 36.0f, c, first, s.job, seed);
    }
    together += c.lodSeed == seed;
    float x[4], y[4];
    for (int k = 0; k < n; ++k) {
      x[k] = px(rng);
      y[k] = py(rng);
    }
    if (i % 3 == 0) y[0] = 2.0f;  // sky above the horizon: a ray that does not go down
    RenderContext sequential = c;
    PixelRecord one[4] = {}, two[4] = {};
    int want = n;
    for (int k = 0; k < n; ++k) {
      TraceCorner(x[k], y[k], sequential, one[k], s.job, seed);
      if (k == stop) {
        want = k + 1;
        break;
      }
    }
    PixelRecord* const group[4] = {&two[0], &two[1], &two[2], &two[3]};
    ASSERT_EQ(TraceCornersUntil(n, x, y, c, group, s.job, seed, stopAt, &stop), want) << i;
    for (int k = 0; k < want; ++k)
      ASSERT_EQ(std::memcmp(&one[k], &two[k], sizeof one[k]), 0) << i;
    ASSERT_TRUE(SameCache(sequential, c)) << i;
  }
  EXPECT_GT(together, 60);
  EXPECT_LT(together, 240);
}

// A trace at a corner of the traced grid may take the grid's record: it must
// give what tracing there afresh gives, with the cache that leaves, also
// after shading has written the grid's colours.
TEST(TraceCorner, AtAGridCornerGivesTheFreshTrace) {
  SceneFixture s(96, 72);
  s.params.spin = 7;
  RenderContext& c = s.Derive();
  TraceJobGrid(s.job, c);
  for (PixelRecord& r : s.records) {
    r.colour[0] = r.colour[3] = 0.75f;
    r.showsPicture = 1;
  }
  std::mt19937 rng(5);
  int taken = 0;
  for (int i = 0; i < 400; ++i) {
    const int32_t X = int32_t(rng() % 98) - 1, Y = int32_t(rng() % 74) - 1;
    uint32_t seed = i % 3 == 0 ? PixelSeed(X, Y) : uint32_t(rng() % 1000);
    if (i % 7 == 0) seed = c.lodSeed;  // the cached weights, not the corner's own
    RenderContext fresh = c;
    fresh.records = nullptr;  // no grid to take from
    PixelRecord a, b;
    TraceCorner(float(X), float(Y), fresh, a, s.job, seed);
    TraceCorner(float(X), float(Y), c, b, s.job, seed);
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    fresh.records = c.records;
    ASSERT_TRUE(SameCache(fresh, c)) << i;
    const PixelRecord* g = GridRecord(c, X, Y);
    if (g && g->kind == a.kind && g->sampleX == a.sampleX && g->sampleY == a.sampleY) ++taken;
  }
  EXPECT_GT(taken, 100);  // the corners were there to take
}

// The shading pass keeps its last rays down to the water: a trace of one of
// their points with the same weights takes the kept record. Points traced
// again and again with seeds that give them their own weights or the cached
// ones must give what tracing without the kept rays gives.
TEST(TraceCorner, TakesAKeptRayOnlyWithItsWeights) {
  SceneFixture s(96, 72);
  s.params.spin = 7;
  RenderContext& c = s.Derive();
  auto ahead = std::make_unique<CentresAhead>();
  auto kept = std::make_unique<RecentTraces>();
  ahead->recent = kept.get();
  c.centresAhead = ahead.get();
  RenderContext plain = c;
  plain.centresAhead = nullptr;
  std::mt19937 rng(13);
  const float points[3][2] = {{40.5f, 60.0f}, {41.0f, 60.5f}, {12.25f, 50.75f}};
  for (int i = 0; i < 300; ++i) {
    const float* at = points[rng() % 3];
    const uint32_t seed = uint32_t(rng() % 3);  // often the cached seed, often not
    PixelRecord a, b;
    TraceCorner(at[0], at[1], plain, a, s.job, seed);
    TraceCorner(at[0], at[1], c, b, s.job, seed);
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    plain.centresAhead = c.centresAhead;
    ASSERT_TRUE(SameCache(plain, c)) << i;
    plain.centresAhead = nullptr;
  }
  EXPECT_GT(ahead->recentCount, 0);
  // A kept ray is taken, not traced again: marked records come back.
  for (auto& set : kept->entry)
    for (RecentTrace& e : set) e.record.sampleX = -12345.0f;
  int marked = 0;
  for (const auto& at : points) {
    for (uint32_t seed = 0; seed < 3; ++seed) {
      PixelRecord b;
      TraceCorner(at[0], at[1], c, b, s.job, seed);
      marked += b.sampleX == -12345.0f;
    }
  }
  EXPECT_GT(marked, 0);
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

// The flat style traces the four neighbours together: the same estimate.
TEST(EstimateFootprint, TheFlatStylesNeighboursTogetherGiveTheOneByOneEstimate) {
  SceneFixture s(96, 72);
  s.params.waterStyle = 1;
  s.params.wavinessFloat = 100;
  s.params.heightFloat = 100;
  s.params.offsetFloat = 30;  // the mirror of the lower rows leaves the picture
  RenderContext& c = s.Derive();
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> px(0.0f, 95.0f), py(0.0f, 71.0f);
  int unusable = 0;
  for (int i = 0; i < 600; ++i) {
    const float x = px(rng), y = py(rng);
    PixelRecord r;
    TraceCorner(x, y, c, r, s.job, uint32_t(i % 13));
    const Footprint want = ReferenceFootprint(x, y, r, c);
    const Footprint got = EstimateFootprint(x, y, r, c);
    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << i;
    PixelRecord n;
    TraceCorner(x + 0.5f, y + 0.5f, c, n, s.job, r.seed);
    unusable += n.kind != r.kind || n.outside != r.outside;
  }
  EXPECT_GT(unusable, 5);  // the cases that look past N++
}

// The crossing search written out with every trace one after the other.
bool ReferenceCrossing(int32_t x, int32_t y, const float p[2], const float q[2], int32_t a,
                       int32_t b, RenderContext& ctx, float& t, float point[2]) {
  PixelRecord r;
  auto trace = [&](float px, float py) {
    TraceCorner(float(x) + px - 1.0f, float(y) + py - 1.0f, ctx, r, *ctx.job, PixelSeed(x, y));
    return RecordClass(r);
  };
  auto ok = [&](int32_t c) { return c == a || c == b; };
  const int32_t start = trace(p[0], p[1]);
  if (!ok(start)) return false;
  if (!ok(trace(q[0], q[1]))) return false;
  float lo = 0, hi = 1, m = 0.5f;
  for (int step = 0; step < 6; ++step) {
    m = (lo + hi) / 2.0f;
    point[0] = p[0] + (q[0] - p[0]) * m;
    point[1] = p[1] + (q[1] - p[1]) * m;
    const int32_t c = trace(point[0], point[1]);
    if (!ok(c)) return false;
    (c == start ? lo : hi) = m;
  }
  t = m;
  return true;
}

TEST(FindCrossing, GivesTheOneByOneSearchAndCache) {
  SceneFixture s(96, 72);
  s.params.wavinessFloat = 70;
  RenderContext& c = s.Derive();
  const int32_t water = int32_t(float(kRecordWaveHit) * 311.0f);
  const int32_t waterOut = int32_t(float(kRecordWaveHit) * 311.0f + 2099.0f);
  const int32_t sky = int32_t(float(kRecordNoWater) * 311.0f);
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> px(1, 95), py(20, 71);
  int found = 0, failed = 0;
  for (int i = 0; i < 300; ++i) {
    const int x = px(rng), y = py(rng);
    const float p[2] = {0.5f, 0.0f}, q[2] = {0.5f, 1.0f};
    const int32_t classB = i % 3 == 0 ? sky : waterOut;  // water edges and the horizon
    if (i % 4 == 0) c.lodSeed = PixelSeed(x, y) + 1;     // the first trace computes weights
    RenderContext sequential = c;
    float t1 = -1, t2 = -1, at1[2] = {-1, -1}, at2[2] = {-1, -1};
    const bool want = ReferenceCrossing(x, y, p, q, water, classB, sequential, t1, at1);
    CrossingEnds ends;
    const bool got = FindCrossing(x, y, p, q, water, classB, c, t2, at2, ends);
    ASSERT_EQ(want, got) << i;
    ASSERT_EQ(t1, t2) << i;
    ASSERT_EQ(at1[0], at2[0]) << i;
    ASSERT_EQ(at1[1], at2[1]) << i;
    ASSERT_TRUE(SameCache(sequential, c)) << i;
    (got ? found : failed)++;
  }
  EXPECT_GT(found, 10);
  EXPECT_GT(failed, 10);
}

// Along the horizon some midpoints see the sky and some the water: the
// wave style's search rounds (a midpoint marched with both the step after
// it may take) must leave the march length of the last trace that went
// down, as one trace after the other does.
TEST(FindCrossing, AcrossTheHorizonGivesTheOneByOneSearchAndMarchLength) {
  SceneFixture s(96, 72);
  s.params.wavinessFloat = 90;
  s.params.spin = 7;  // a tilted horizon crosses the pixels at every height
  RenderContext& c = s.Derive();
  const int32_t water = int32_t(float(kRecordWaveHit) * 311.0f);
  const int32_t sky = int32_t(float(kRecordNoWater) * 311.0f);
  auto classAt = [&](float x, float y) {
    PixelRecord r;
    TraceCorner(x, y, c, r, s.job, 1);
    return RecordClass(r);
  };
  int searched = 0, found = 0, skyThenWater = 0;
  for (int y = 1; y < 72; ++y) {
    for (int x = 1; x < 96; ++x) {
      const int32_t top = classAt(float(x) - 0.5f, float(y) - 1.0f);
      const int32_t bottom = classAt(float(x) - 0.5f, float(y));
      if (top == bottom || (top != sky && top != water) || (bottom != sky && bottom != water))
        continue;
      for (int order = 0; order < 2; ++order) {
        const float p[2] = {0.5f, order ? 1.0f : 0.0f}, q[2] = {0.5f, order ? 0.0f : 1.0f};
        RenderContext sequential = c;
        float t1 = -1, t2 = -1, at1[2] = {-1, -1}, at2[2] = {-1, -1};
        const bool want = ReferenceCrossing(x, y, p, q, water, sky, sequential, t1, at1);
        CrossingEnds ends;
        const bool got = FindCrossing(x, y, p, q, water, sky, c, t2, at2, ends);
        ASSERT_EQ(want, got) << x << ", " << y;
        ASSERT_EQ(t1, t2) << x << ", " << y;
        ASSERT_EQ(at1[0], at2[0]);
        ASSERT_EQ(at1[1], at2[1]);
        ASSERT_TRUE(SameCache(sequential, c)) << x << ", " << y << " order " << order;
        ++searched;
        found += got;
        skyThenWater += got && order == 0;
      }
    }
  }
  EXPECT_GT(searched, 40);
  EXPECT_GT(found, 40);
  EXPECT_GT(skyThenWater, 10);
}

// The flat style traces three search steps at once (every midpoint they may
// take) and walks down its results: the same crossings, points and
// failures as one step after the other.
TEST(FindCrossing, TheFlatStylesStepsTogetherGiveTheOneByOneSearch) {
  SceneFixture s(96, 72);
  s.params.waterStyle = 1;
  s.params.wavinessFloat = 100;
  s.params.heightFloat = 100;
  s.params.offsetFloat = 30;  // the mirror of the lower rows leaves the picture
  RenderContext& c = s.Derive();
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> px(1, 95), py(1, 71);
  std::uniform_real_distribution<float> at(0.0f, 1.0f);
  int found = 0, failedOnItsWay = 0;
  for (int i = 0; i < 600; ++i) {
    const int x = px(rng), y = py(rng);
    const float p[2] = {at(rng), at(rng)}, q[2] = {at(rng), at(rng)};
    PixelRecord r;
    TraceCorner(float(x) + p[0] - 1.0f, float(y) + p[1] - 1.0f, c, r, s.job, PixelSeed(x, y));
    const int32_t a = RecordClass(r);
    TraceCorner(float(x) + q[0] - 1.0f, float(y) + q[1] - 1.0f, c, r, s.job, PixelSeed(x, y));
    const int32_t b = i % 3 == 0 ? a : RecordClass(r);  // every third searches for a lone class
    float t1 = -1, t2 = -1, at1[2] = {-1, -1}, at2[2] = {-1, -1};
    const bool want = ReferenceCrossing(x, y, p, q, a, b, c, t1, at1);
    CrossingEnds ends;
    const bool got = FindCrossing(x, y, p, q, a, b, c, t2, at2, ends);
    ASSERT_EQ(want, got) << i;
    ASSERT_EQ(t1, t2) << i;
    ASSERT_EQ(at1[0], at2[0]) << i;
    ASSERT_EQ(at1[1], at2[1]) << i;
    found += got && a != b;
    failedOnItsWay += !got && at1[0] != -1;
  }
  EXPECT_GT(found, 10);
  EXPECT_GT(failedOnItsWay, 10);
}

// The two searches of a pixel corner cut off, the second's traces in step
// with the first's bisection, against the two searches one after the other:
// the same answers, fractions and cache, for each corner and both styles.
TEST(FindTwoCrossings, GivesTheSearchesOneAfterTheOther) {
  struct Layout {
    float p1[2], q1[2], p2[2], q2[2];
    int shared;
  };
  const Layout layouts[] = {
      {{0, 0}, {1, 0}, {0, 0}, {0, 1}, kShareFirstP},   // top-left corner
      {{0, 0}, {1, 0}, {1, 0}, {1, 1}, kShareFirstQ},   // top-right corner
      {{0, 1}, {1, 1}, {0, 0}, {0, 1}, kShareSecondP},  // bottom-left corner
      {{0, 1}, {1, 1}, {1, 0}, {1, 1}, kShareSecondQ},  // bottom-right corner
  };
  auto cls = [](int32_t kind, int outside) { return int32_t(float(kind) * 311.0f + outside * 2099.0f); };
  for (int style : {2, 1}) {
    // Water (inside and outside the image) and what lies above it.
    const int32_t water = style == 2 ? kRecordWaveHit : kRecordFlatWater;
    const int32_t above = style == 2 ? kRecordNoWater : kRecordFlatAbove;
    const int32_t classes[3] = {cls(water, 0), cls(water, 1), cls(above, 0)};
    SceneFixture s(96, 72);
    s.params.waterStyle = style;
    s.params.wavinessFloat = 70;
    s.params.spin = 9;
    RenderContext& c = s.Derive();
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> px(1, 95), py(20, 71);
    int found = 0, failedFirst = 0, failedSecond = 0;
    for (int i = 0; i < 400; ++i) {
      const Layout& l = layouts[i % 4];
      const int x = px(rng), y = py(rng);
      const int32_t a1 = classes[rng() % 3], b1 = classes[rng() % 3];
      const int32_t a2 = classes[rng() % 3], b2 = classes[rng() % 3];
      if (i % 5 == 0) c.lodSeed = PixelSeed(x, y);      // the pixel's weights already cached
      else if (i % 5 == 1) c.lodSeed = PixelSeed(x, y) + 1;
      RenderContext sequential = c;
      float t1 = -1, t2 = -1, at[2];
      CrossingEnds e1, e2;
      bool want = FindCrossing(x, y, l.p1, l.q1, a1, b1, sequential, t1, at, e1);
      const bool firstFound = want;
      if (want) {
        if (l.shared == kShareFirstP) e2.p = e1.p;
        if (l.shared == kShareFirstQ) e2.p = e1.q;
        if (l.shared == kShareSecondP) e2.q = e1.p;
        if (l.shared == kShareSecondQ) e2.q = e1.q;
        want = FindCrossing(x, y, l.p2, l.q2, a2, b2, sequential, t2, at, e2);
      }
      float u1 = -1, u2 = -1;
      const bool got =
          FindTwoCrossings(x, y, l.p1, l.q1, a1, b1, l.p2, l.q2, a2, b2, l.shared, c, u1, u2);
      ASSERT_EQ(want, got) << style << " " << i;
      if (got) {
        ASSERT_EQ(t1, u1) << i;
        ASSERT_EQ(t2, u2) << i;
      }
      ASSERT_TRUE(SameCache(sequential, c)) << style << " " << i;
      if (got) ++found;
      else if (firstFound) ++failedSecond;
      else ++failedFirst;
    }
    EXPECT_GT(found, 10) << style;
    EXPECT_GT(failedFirst, 10) << style;
    EXPECT_GT(failedSecond, 10) << style;
  }
}
