// The wave field: profiles, rings, octave weights, the normal, the root
// search and the flat-style displacement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "scene_fixture.h"
#include "water/Scene.h"
#include "water/Trace.h"
#include "water/WaveField.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(WaveProfiles, CrestProfileFollowsSine) {
  struct {
    double t, expect;
  } cases[] = {{0, 0}, {kPi / 2, 1}, {kPi, 0}, {-kPi / 2, -1}, {2 * kPi + kPi / 2, 1}};
  for (auto k : cases) EXPECT_NEAR(CrestProfile(k.t), k.expect, 1e-12) << k.t;
  // A parabola, not a sine: 0.75 at pi/4, where the sine is 0.707.
  EXPECT_NEAR(CrestProfile(kPi / 4), 0.75, 1e-12);
}

TEST(WaveProfiles, RingProfileAndErfc) {
  // frac(t) - 0.5 = -0.5 at whole numbers: g = 0, 0.05 x 2.5^3.
  EXPECT_FLOAT_EQ(RingProfile(0), 0.78125f);
  EXPECT_FLOAT_EQ(RingProfile(0.75f), 0.05f * 3.5f * 3.5f * 3.5f);
  EXPECT_EQ(Erfc(0), 1.0f);
  for (double x : {0.1, 0.7, 2.0}) {
    EXPECT_NEAR(Erfc(x) + Erfc(-x), 2.0, 1e-6);
    EXPECT_NEAR(Erfc(x), std::erfc(x), 0.02) << x;
  }
  EXPECT_DOUBLE_EQ(OctaveLodWeight(1.25), 0.6);
  EXPECT_NEAR(OctaveLodWeight(-50), 1.0, 1e-6);
  EXPECT_NEAR(OctaveLodWeight(50), 0.2, 1e-6);
}

TEST(OctaveValue, NoiseShiftsBothLatticeCoordinatesAlike) {
  SceneFixture s;
  RenderContext& c = s.Derive();
  int moved = 0;
  for (int i = 0; i < 20; ++i) {
    Vec2d q{0.37 * i + 0.1, 1.3 - 0.21 * i};
    Vec2d before = q;
    OctaveValue(q, 0.01f, 2, c);
    EXPECT_NEAR(q.u - before.u, q.v - before.v, 1e-12);
    if (q.u != before.u) ++moved;
  }
  EXPECT_GT(moved, 15);
}

TEST(RingRipples, RingAtItsCentreAndFadingToTheRim) {
  RenderContext c{};
  c.rippleScale = 2;
  c.invRippleScale = 0.5;
  c.rippleFrequency = 16;
  c.ringHeight = 0.04f;
  c.crestMean = -0.5f;
  for (int i = 0; i < 9; ++i) c.rippleOffsets.x[i] = 100.0f * (i + 1);  // far apart
  c.rippleCentre[0] = -100;
  // At the first centre: fade 0.49, t = 0.
  double atCentre = RingRipples({0, 0, 0}, c);
  EXPECT_NEAR(atCentre, (RingProfile(0) - 0.5f) * (0.49f * 0.8) * 0.04f, 1e-9);
  // Just inside the rim the term has faded nearly out; beyond it is 0.
  EXPECT_LT(std::fabs(RingRipples({1.99, 0, 0}, c)), 1e-4);
  EXPECT_EQ(RingRipples({2.01, 0, 0}, c), 0.0);
  c.ringHeight = 0;
  EXPECT_EQ(RingRipples({0, 0, 0}, c), 0.0);
}

TEST(SurfaceGap, CalmWaterIsTheMeanPlane) {
  SceneFixture s;
  s.params.wavinessFloat = 0;
  s.params.yCenter = 0.2f;  // no rings
  RenderContext& c = s.Derive();
  for (double y : {-1.0, 0.0, 0.25})
    for (double x : {0.0, 3.7, -12.5}) {
      EXPECT_DOUBLE_EQ(SurfaceGap({x, y, 9.1}, c), y);
      EXPECT_DOUBLE_EQ(CoarseSurfaceGap({x, y, 9.1}, c), y);
    }
  Vec3d n = SurfaceNormal({1, 0, 4}, 0.01, c);
  EXPECT_DOUBLE_EQ(n.y, 1.0);
  EXPECT_DOUBLE_EQ(n.x, 0.0);
}

TEST(SurfaceGap, WavesAreBoundedAndTheFifthOctaveIsTheFineDetail) {
  SceneFixture s;
  RenderContext& c = s.Derive();
  for (double& w : c.octaveWeight) w = 1;
  double maxAbs = 0, maxDiff = 0;
  for (int i = 0; i < 200; ++i) {
    Vec3d P{i * 0.37, 0, 5 + i * 0.11};
    double full = SurfaceGap(P, c), coarse = CoarseSurfaceGap(P, c);
    maxAbs = std::max(maxAbs, std::fabs(full));
    maxDiff = std::max(maxDiff, std::fabs(full - coarse));
  }
  // Two lattices of range 0.25 per octave, amplitudes falling by octaveGain.
  double bound = 0;
  for (int k = 0; k < 5; ++k) bound += 0.5 * c.waveAmplitude * std::pow(c.octaveGain, k);
  EXPECT_GT(maxAbs, 0.01);
  EXPECT_LE(maxAbs, bound);
  EXPECT_GT(maxDiff, 0.0);
  EXPECT_LE(maxDiff, 0.5 * c.waveAmplitude * std::pow(c.octaveGain, 4));
}

TEST(SurfaceNormal, LeansAgainstTheSlope) {
  SceneFixture s;
  RenderContext& c = s.Derive();
  for (double& w : c.octaveWeight) w = 1;
  // The surface height from the gap at Y = 0; its slopes by central
  // differences on the scale of the normal's own step.
  auto height = [&](double x, double z) { return -SurfaceGap({x, 0, z}, c); };
  const double e = 0.004;
  int sloped = 0;
  for (int i = 0; i < 40; ++i) {
    double x = 0.31 * i, z = 4 + 0.17 * i, h = height(x, z);
    double sx = (height(x + e, z) - height(x - e, z)) / (2 * e);
    double sz = (height(x, z + e) - height(x, z - e)) / (2 * e);
    Vec3d N = SurfaceNormal({x, h, z}, e, c);
    Vec3d expect = Normalise({-sx, 1, -sz});
    EXPECT_NEAR(N.x, expect.x, 0.1) << i;  // forward and central differences part at the creases
    EXPECT_NEAR(N.z, expect.z, 0.1) << i;
    if (std::fabs(sx) > 0.2) ++sloped;
  }
  EXPECT_GT(sloped, 5);
}

TEST(OctaveWeights, FootprintIsTheDepthOfOnePixelStep) {
  SceneFixture s(64, 64);
  RenderContext& c = s.Derive();
  double h = CameraHeight(c);
  Vec3d eye{0, h, 0};
  for (double b : {0.02, 0.1, 0.4}) {
    Vec3d ray = CameraRay(0.1, b, c);
    double fp = PixelOctaveWeights({0.1, b}, eye, ray, c, 12345);
    // Z on the mean plane of a ray through (u, b) is h f / b.
    double expect = h * c.focalLength / b - h * c.focalLength / (b + c.pixelSize);
    EXPECT_NEAR(fp, expect, 1e-9 * expect);
    EXPECT_EQ(c.lodSeed, 12345u);
    EXPECT_EQ(c.lodFootprint, fp);
    double previous = 1.0;
    for (int k = 0; k < 5; ++k) {
      EXPECT_LE(c.octaveWeight[k], previous);  // finer octaves fade first
      EXPECT_GE(c.octaveWeight[k], 0.2);
      previous = c.octaveWeight[k];
    }
    EXPECT_GE(c.filteredSlopeVariance[0], 0.04);
    EXPECT_GE(c.slopeVarianceRaw[1], 1e-8);
    EXPECT_DOUBLE_EQ(c.slopeSigma[0] * c.slopeSigma[0], c.slopeVarianceRaw[0]);
  }
  // Far away every octave is finer than a pixel: each keeps only 0.2.
  PixelOctaveWeights({0, 1e-4}, eye, CameraRay(0, 1e-4, c), c, 1);
  for (double w : c.octaveWeight) EXPECT_NEAR(w, 0.2, 1e-6);
}

// The weights of a footprint met before come from the context's memo: the
// same bits as deriving them again, for every field the trace reads, and
// new slope statistics (another look) empty the memo.
TEST(OctaveWeights, FootprintsMetBeforeGiveTheSameBitsAsDerivingThemAgain) {
  auto derive = [](int32_t seed, float waviness) {
    auto s = std::make_unique<SceneFixture>(640, 480);
    s->params.randomSeed = seed;
    s->params.wavinessFloat = waviness;
    s->Derive();
    return s;
  };
  auto memo = derive(99, 60), fresh = derive(99, 60);
  RenderContext& c = memo->ctx;
  const Vec3d eye{0, CameraHeight(c), 0};
  auto same = [](const double* a, const double* b, int n) {
    return std::memcmp(a, b, sizeof(double) * size_t(n)) == 0;
  };
  // Points along rows, each row's footprint met again and again, and
  // returns to earlier rows after the memo has seen others.
  int met = 0;
  for (int round = 0; round < 3; ++round) {
    for (int row = 0; row < 40; ++row) {
      const double b = 0.02 + 0.01 * row;
      for (int col = 0; col < 6; ++col) {
        const double u = -0.3 + 0.1 * col;
        const Vec3d ray = CameraRay(u, b, c);
        const double fp = PixelOctaveWeights({u, b}, eye, ray, c, uint32_t(row * 8 + col));
        RenderContext& f = fresh->ctx;
        f.octaveWeightMemo = OctaveWeightMemo{};  // nothing kept: derived again
        const double expect = PixelOctaveWeights({u, b}, eye, ray, f, uint32_t(row * 8 + col));
        ASSERT_TRUE(same(&fp, &expect, 1));
        ASSERT_TRUE(same(c.octaveWeight, f.octaveWeight, 5)) << row << ", " << col;
        ASSERT_TRUE(same(c.filteredSlopeVariance, f.filteredSlopeVariance, 2));
        ASSERT_TRUE(same(c.slopeVarianceRaw, f.slopeVarianceRaw, 2));
        ASSERT_TRUE(same(c.slopeSigma, f.slopeSigma, 2));
        EXPECT_EQ(c.lodSeed, f.lodSeed);
        EXPECT_EQ(c.lodFootprint, f.lodFootprint);
      }
    }
    for (const OctaveWeightMemo::Entry& e : c.octaveWeightMemo.entry) met += e.filled;
  }
  EXPECT_GT(met, 0);

  // Another look's statistics, derived in the same context: a footprint met
  // before gives the new look's weights.
  const Vec3d ray = CameraRay(0.1, 0.05, c);
  PixelOctaveWeights({0.1, 0.05}, eye, ray, c, 1);
  memo->params.wavinessFloat = 10;
  memo->params.randomSeed = 5;
  PrepareNoise(memo->noise, 5);
  DeriveScene(memo->params, memo->noise, c);  // the same context, its memo filled
  auto other = derive(5, 10);
  PixelOctaveWeights({0.1, 0.05}, eye, ray, c, 1);
  PixelOctaveWeights({0.1, 0.05}, eye, CameraRay(0.1, 0.05, other->ctx), other->ctx, 1);
  EXPECT_TRUE(same(c.filteredSlopeVariance, other->ctx.filteredSlopeVariance, 2));
  EXPECT_TRUE(same(c.slopeSigma, other->ctx.slopeSigma, 2));
}

TEST(MarchToSurface, FindsTheCalmPlaneAndLeavesMissesUntouched) {
  SceneFixture s;
  s.params.wavinessFloat = 0;
  s.params.yCenter = 0.2f;
  RenderContext& c = s.Derive();
  double h = CameraHeight(c);
  Vec3d eye{0, h, 0};
  Vec3d ray = CameraRay(0.05, 0.2, c);
  c.maxMarch = 3 * (-h / ray.y);
  Vec3d P{-9, -9, -9};
  ASSERT_TRUE(MarchToSurface(eye, ray, c, P));
  EXPECT_NEAR(P.y, 0.0, 1e-9);
  EXPECT_NEAR(P.z, h * c.focalLength / 0.2, 1e-6);

  // Marching only half way to the plane: the far end is still above it.
  c.maxMarch = 0.5 * (-h / ray.y);
  P = {-9, -9, -9};
  EXPECT_FALSE(MarchToSurface(eye, ray, c, P));
  EXPECT_EQ(P.x, -9);
  EXPECT_EQ(P.y, -9);
  EXPECT_EQ(P.z, -9);
}

TEST(MarchToSurface, LandsCloseToTheWavySurface) {
  SceneFixture s;
  RenderContext& c = s.Derive();
  double h = CameraHeight(c);
  Vec3d eye{0, h, 0};
  for (double b : {0.1, 0.3}) {
    Vec3d ray = CameraRay(-0.1, b, c);
    PixelOctaveWeights({-0.1, b}, eye, ray, c, 7);
    c.maxMarch = 3 * (-h / ray.y);
    Vec3d P{};
    ASSERT_TRUE(MarchToSurface(eye, ray, c, P));
    EXPECT_LT(std::fabs(CoarseSurfaceGap(P, c)), 0.02 * c.waveAmplitude);
  }
}

TEST(FlatWaves, WholeOctavesAndTheFractionalLast) {
  SceneFixture s;
  s.Derive();
  float dx, dz;
  FlatWaves(3.3f, 7.1f, 1.0f, s.noise, dx, dz);  // no whole octave past the first count
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dz, 0.0f);
  // Between 1 and 2 the same octaves run and only the last one's weight
  // follows the fraction.
  float x1, z1, x2, z2, x3, z3;
  FlatWaves(3.3f, 7.1f, 1.25f, s.noise, x1, z1);
  FlatWaves(3.3f, 7.1f, 1.5f, s.noise, x2, z2);
  FlatWaves(3.3f, 7.1f, 1.75f, s.noise, x3, z3);
  EXPECT_NEAR(x3 - x1, 2 * (x2 - x1), 1e-6);
  EXPECT_NEAR(z3 - z1, 2 * (z2 - z1), 1e-6);
  EXPECT_NE(x2, x1);
  EXPECT_NE(z2, z1);
}

TEST(FlatWaves, TheOctaveCountStopsAtThatOfComplexity1000) {
  // Every value the dialog can set keeps its count (complexity x 0.06 + 1.01).
  for (float c = 0; c <= 100; c += 0.125f) ASSERT_EQ(FlatOctaves(c), float(c * 0.06 + 1.01)) << c;
  EXPECT_EQ(FlatOctaves(kMaxFlatComplexity), 61.01f);
  for (float c : {1000.5f, 1e9f, 3.4e38f, INFINITY}) EXPECT_EQ(FlatOctaves(c), 61.01f) << c;
  EXPECT_TRUE(std::isnan(FlatOctaves(NAN)));  // no loop runs for it

  // Counts past the bound sum as the bound does, and the bound is no
  // smaller than the count where further octaves still change the sum.
  SceneFixture s;
  s.Derive();
  int below = 0;
  for (float x : {-310.5f, -3.25f, 0.5f, 17.75f, 905.125f})
    for (float z : {0.02f, 1.5f, 44.25f, 1500.0f}) {
      float bx, bz, hx, hz, lx, lz;
      FlatWaves(x, z, 61.01f, s.noise, bx, bz);
      FlatWaves(x, z, 1e9f, s.noise, hx, hz);
      FlatWaves(x, z, 19.01f, s.noise, lx, lz);
      EXPECT_EQ(hx, bx) << x << ", " << z;
      EXPECT_EQ(hz, bz) << x << ", " << z;
      EXPECT_TRUE(std::isfinite(hx) && std::isfinite(hz)) << x << ", " << z;
      below += lx != bx || lz != bz;
    }
  EXPECT_GT(below, 10);
}

// The batch runs the points' octave loops side by side (eight lanes with
// AVX2); every point keeps the bits of its own FlatWaves call, for short
// and partly filled groups and every kind of octave count.
TEST(FlatWaves, ABatchGivesEachPointItsOwnWaves) {
  SceneFixture s;
  s.Derive();
  std::vector<float> x, z;
  for (int i = 0; i < 19; ++i) {
    x.push_back(-400.0f + 47.37f * float(i) * float(i % 3 ? 1 : -1));
    z.push_back(0.013f + 31.9f * float(i));
  }
  for (float octaves : {0.5f, 1.0f, 1.25f, 2.0f, 4.3f, 7.01f, 61.01f, 1e9f, -0.5f, NAN}) {
    for (int count : {1, 2, 3, 7, 8, 9, 19}) {
      float dx[19], dz[19];
      FlatWavesBatch(count, x.data(), z.data(), octaves, s.noise, dx, dz);
      for (int i = 0; i < count; ++i) {
        float ex, ez;
        FlatWaves(x[i], z[i], octaves, s.noise, ex, ez);
        EXPECT_EQ(std::memcmp(&dx[i], &ex, sizeof ex), 0) << octaves << " " << count << " " << i;
        EXPECT_EQ(std::memcmp(&dz[i], &ez, sizeof ez), 0) << octaves << " " << count << " " << i;
      }
    }
  }
  float dx[3], dz[3];
  FlatWavesBatch(3, x.data(), z.data(), 4.3f, s.noise, dx, dz);
  EXPECT_NE(dx[0], dx[1]);  // the points' waves differ
}

}  // namespace
