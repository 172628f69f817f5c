// The batched octave evaluation must give OctaveValue's values bit for bit,
// and the gaps built on it the values of the octave-by-octave sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "imaging/ProcessorFeatures.h"
#include "scene_fixture.h"
#include "water/WaveField.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The height function written out one octave at a time with OctaveValue.
double ReferenceGap(const Vec3d& P, const RenderContext& ctx, int octaves) {
  double ax = P.x * 0.75, ay = P.z, bx = P.x * 0.73, by = P.z;
  double s = ctx.params->randomSeed * 0.17 * 0.8;
  double amp = ctx.waveAmplitude, freq = 0.16, total = 0;
  float ring = float(RingRipples(P, ctx));
  for (int k = 0; k < octaves; ++k) {
    float c = float(ctx.octaveSharpness[k]);
    Vec2d qa{(ax + s) * freq, (ay + s) * freq};
    double w1 = OctaveValue(qa, c, k, ctx);
    Vec2d qb{(bx - s) * freq, (by - s) * freq};
    double w2 = OctaveValue(qb, c, k, ctx);
    freq *= 1.9;
    total += (w1 + w2) * amp * ctx.octaveWeight[k];
    amp *= ctx.octaveGain;
    double nax = 1.6 * ax - 1.2 * ay, nay = 1.6 * ay + 1.2 * ax;
    double nbx = 1.35 * by - 1.45 * bx, nby = -1.35 * bx - 1.45 * by;
    ax = nax, ay = nay, bx = nbx, by = nby;
  }
  return P.y - (ring + total);
}

TEST(OctaveBatch, EveryLaneIsOctaveValue) {
  SceneFixture s;
  RenderContext& c = s.Derive();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> near(-300.0, 300.0), far(-3e9, 3e9);
  // Ordinary points, far points (lattice columns from huge coordinates),
  // lattice points and negative zero, infinity and NaN.
  std::vector<Vec2d> points;
  for (int i = 0; i < 400; ++i) points.push_back({near(rng), near(rng)});
  for (int i = 0; i < 40; ++i) points.push_back({far(rng), near(rng)});
  const double inf = std::numeric_limits<double>::infinity();
  for (Vec2d p : {Vec2d{0, 0}, Vec2d{-0.0, 3}, Vec2d{-17, 255}, Vec2d{1e300, -2}, Vec2d{inf, 1},
                  Vec2d{std::nan(""), 0.5}})
    points.push_back(p);
  // Batches of 7, 13 and 20 points: whole and partial groups of four and eight.
  const size_t sizes[3] = {7, 13, 20};
  for (size_t first = 0, round = 0; first < points.size(); first += sizes[round++ % 3]) {
    OctaveBatch batch;
    const int n = int(std::min<size_t>(sizes[round % 3], points.size() - first));
    for (int i = 0; i < n; ++i)
      batch.Add(points[first + i].u, points[first + i].v, float(0.003 * i), i % 5, c);
    // The default way, then each of the processor-specific ones there are.
    std::vector<void (*)(OctaveBatch&, const RenderContext&, double*)> ways = {EvaluateOctaves};
#if defined(__SSE4_1__)
    ways.push_back(EvaluateOctavesSse41);
    if (OctaveBatchUsesAvx2()) ways.push_back(EvaluateOctavesAvx2);
    if (OctaveBatchUsesAvx512()) ways.push_back(EvaluateOctavesAvx512);
#endif
    for (auto evaluate : ways) {
      OctaveBatch copy = batch;
      double out[kMaxOctaveBatch];
      evaluate(copy, c, out);
      for (int i = 0; i < n; ++i) {
        Vec2d q = points[first + i];
        const double expected = OctaveValue(q, float(0.003 * i), i % 5, c);
        EXPECT_TRUE(SameBits(out[i], expected) || (std::isnan(out[i]) && std::isnan(expected)))
            << points[first + i].u << ", " << points[first + i].v << ": " << out[i] << " vs "
            << expected;
      }
    }
  }
}

// The ways of the gap evaluations this processor has, each tested on its own.
std::vector<GapWay> WaysHere() {
  std::vector<GapWay> ways;
  for (GapWay w : {GapWay::kBatches, GapWay::kAvx2, GapWay::kAvx512, GapWay::kAvx512Vbmi})
    if (GapWayRuns(w)) ways.push_back(w);
  return ways;
}

// The render takes the widest way the processor has, and the tests above
// run every one of them: a way chosen before the processor's features were
// read falls back to the plain batches, which gives the same bits but half
// the speed, and shows here only.
TEST(OctaveBatch, TheWaysThatRunAreEveryWayThisProcessorHas) {
#if defined(__SSE4_1__)
  EXPECT_EQ(GapWayRuns(GapWay::kAvx2), Processor().avx2);
  EXPECT_EQ(GapWayRuns(GapWay::kAvx512), Processor().avx512);
  EXPECT_EQ(GapWayRuns(GapWay::kAvx512Vbmi), Processor().avx512vbmi);
#endif
  EXPECT_TRUE(GapWayRuns(GapWay::kBatches));
}

TEST(OctaveBatch, GapsMatchTheOctaveByOctaveSum) {
  SceneFixture s;
  s.params.randomSeed = 77777;
  s.params.yCenter = 0.8f;
  s.params.heightFloat = 100;
  RenderContext& c = s.Derive();
  const double weights[5] = {1.0, 0.9, 0.7, 0.45, 0.2};
  std::memcpy(c.octaveWeight, weights, sizeof weights);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> xz(-40.0, 40.0), y(-0.5, 0.5);
  for (int i = 0; i < 200; ++i) {
    const Vec3d P{xz(rng), y(rng), xz(rng) + 40}, Q{P.x + 0.01, P.y, P.z - 0.02};
    EXPECT_TRUE(SameBits(SurfaceGap(P, c), ReferenceGap(P, c, 5)));
    EXPECT_TRUE(SameBits(CoarseSurfaceGap(P, c), ReferenceGap(P, c, 4)));
    for (GapWay way : WaysHere()) {
      EXPECT_TRUE(SameBits(SurfaceGapBy(way, P, c), ReferenceGap(P, c, 5))) << int(way);
      double gp, gq;
      SurfaceGapPairBy(way, P, Q, c, gp, gq, c.octaveWeight);
      EXPECT_TRUE(SameBits(gp, ReferenceGap(P, c, 5))) << int(way);
      EXPECT_TRUE(SameBits(gq, ReferenceGap(Q, c, 5))) << int(way);
    }
  }
}

// The gaps of rays marched together (one to four points, each with its own
// weights) and the three gaps of a normal: lanes of several points share
// vector groups, eight or sixteen at a time. Every way the processor has.
TEST(OctaveBatch, GapsOfPointsTogetherAndOfANormalMatchTheSum) {
  SceneFixture s;
  s.params.randomSeed = 4242;
  RenderContext& c = s.Derive();
  const std::vector<GapWay> ways = WaysHere();
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> xz(-60.0, 60.0), y(-0.5, 0.5), w(0.2, 1.0);
  for (int round = 0; round < 120; ++round) {
    const int n = 1 + round % 4;
    Vec3d P[4];
    double weights[4][5];
    const double* wp[4];
    for (int p = 0; p < n; ++p) {
      P[p] = {xz(rng), y(rng), xz(rng) + 60};
      for (double& k : weights[p]) k = w(rng);
      wp[p] = weights[p];
    }
    const double eps = 0.004 * (1 + round % 3);
    for (GapWay way : ways) {
      double gaps[4];
      CoarseGapState kept[4];
      CoarseSurfaceGapsKeptBy(way, P, n, c, wp, gaps, kept);
      for (int p = 0; p < n; ++p) {
        std::memcpy(c.octaveWeight, weights[p], sizeof weights[p]);
        EXPECT_TRUE(SameBits(gaps[p], ReferenceGap(P[p], c, 4)))
            << round << " point " << p << " way " << int(way);
        double g0, gx, gz;
        NormalGapsBy(way, P[p], eps, kept[p], c, weights[p], g0, gx, gz);
        EXPECT_TRUE(SameBits(g0, ReferenceGap(P[p], c, 5))) << round << " way " << int(way);
        EXPECT_TRUE(SameBits(gx, ReferenceGap({P[p].x + eps, P[p].y, P[p].z}, c, 5)))
            << round << " way " << int(way);
        EXPECT_TRUE(SameBits(gz, ReferenceGap({P[p].x, P[p].y, P[p].z + eps}, c, 5)))
            << round << " way " << int(way);
      }
    }
  }
}

}  // namespace
