// Scene tracing: the corner tracer, the flat and wave tracers and the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene_fixture.h"
#include "water/Sampling.h"
#include "water/Scene.h"
#include "water/TileJob.h"
#include "water/Trace.h"
#include "water/WaveField.h"

namespace {

PixelRecord Fresh(uint32_t seed = 1) {
  PixelRecord r{};
  r.seed = seed;
  r.kind = kRecordUntraced;
  return r;
}

TEST(TraceFlat, OffsetLineAndAboveShowTheImage) {
  SceneFixture s(64, 48);
  s.params.waterStyle = 1;
  s.params.offsetFloat = 30;
  RenderContext& c = s.Derive();
  for (float v : {c.offsetPos, c.offsetPos - 0.1f, c.horizonPos}) {
    PixelRecord r = Fresh();
    TraceFlat(0.2f, v, c, r);
    EXPECT_EQ(r.kind, kRecordFlatAbove);
    EXPECT_EQ(r.mix, 1.0f);
    ImagePoint p = ToImage(0.2f, v, c);
    EXPECT_FLOAT_EQ(r.sampleX, float(p.x));
    EXPECT_FLOAT_EQ(r.sampleY, float(p.y));
  }
}

TEST(TraceFlat, WaterMirrorsAboveTheOffsetLine) {
  SceneFixture s(64, 48);
  s.params.waterStyle = 1;
  s.params.offsetFloat = 20;
  s.params.wavinessFloat = 100;
  s.params.heightFloat = 100;
  s.params.yCenter = 0.8f;
  s.params.blurFloat = 50;
  RenderContext& c = s.Derive();
  float lineY = c.offsetLineStart[1];
  int displaced = 0;
  for (int i = 1; i <= 40; ++i)
    for (int j = -10; j <= 10; ++j) {
      float v = c.offsetPos + i * 0.005f, u = j * 0.04f;
      PixelRecord r = Fresh();
      TraceFlat(u, v, c, r);
      ASSERT_EQ(r.kind, kRecordFlatWater);
      EXPECT_LE(r.sampleY, lineY + 1e-6f);  // folded back above the line
      EXPECT_GE(r.mix, 0.0f);
      EXPECT_LE(r.mix, 1.0f);
      EXPECT_GT(r.blurAmount, 0.0f);
      if (std::fabs(r.sampleX - float(ToImage(u, 2 * c.offsetPos - v, c).x)) > 1e-4f) ++displaced;
    }
  EXPECT_GT(displaced, 100);  // the waves move the mirror image

  // Rings alone move the mirror image across and along.
  s.params.wavinessFloat = 0;
  s.Derive();
  int movedX = 0, movedY = 0;
  for (int i = 1; i <= 40; ++i)
    for (int j = -10; j <= 10; ++j) {
      float v = c.offsetPos + i * 0.005f, u = j * 0.04f;
      PixelRecord r = Fresh();
      TraceFlat(u, v, c, r);
      ImagePoint m = ToImage(u, 2 * c.offsetPos - v, c);
      if (std::fabs(r.sampleX - m.x) > 1e-4) ++movedX;
      if (std::fabs(r.sampleY - m.y) > 1e-4) ++movedY;
    }
  EXPECT_GT(movedX, 20);
  EXPECT_GT(movedY, 20);

  // Calm water without rings is the plain mirror about the offset line.
  s.params.wavinessFloat = 0;
  s.params.heightFloat = 0;
  s.Derive();
  PixelRecord r = Fresh();
  float v = c.offsetPos + 0.1f;
  TraceFlat(0.1f, v, c, r);
  ImagePoint m = ToImage(0.1f, 2 * c.offsetPos - v, c);
  EXPECT_NEAR(r.sampleX, m.x, 1e-6);
  EXPECT_NEAR(r.sampleY, m.y, 1e-6);
  // Blur grows from the offset line over the water's height.
  EXPECT_NEAR(r.blurAmount, 0.5 / c.aspect * 0.1 / (1 - c.horizonFrac), 1e-6);
}

// A stopped batch tells its running jobs so; the flat tracer then skips the
// octave loop (the job's pixels are thrown away), leaving only the rings.
TEST(TraceFlat, AStoppedBatchSkipsTheWaveOctaves) {
  SceneFixture s(64, 48);
  s.params.waterStyle = 1;
  s.params.wavinessFloat = 100;
  s.params.heightFloat = 0;
  s.params.complexityFloat = 1e9f;
  RenderContext& c = s.Derive();
  struct Point {
    float u, dv;
  } points[] = {{-0.3f, 0.02f}, {0.0f, 0.1f}, {0.25f, 0.2f}};
  for (const Point& pt : points) {
    const float v = c.offsetPos + pt.dv;
    const ImagePoint mirror = ToImage(pt.u, 2 * c.offsetPos - v, c);
    PixelRecord waves = Fresh(), stopped = Fresh();
    TraceFlat(pt.u, v, c, waves);
    gBatchCancel.store(1);
    TraceFlat(pt.u, v, c, stopped);
    gBatchCancel.store(0);
    EXPECT_GT(std::fabs(waves.sampleX - float(mirror.x)), 1e-4f) << pt.u;
    EXPECT_NEAR(stopped.sampleX, mirror.x, 1e-6) << pt.u;
    EXPECT_NEAR(stopped.sampleY, mirror.y, 1e-6) << pt.u;
    EXPECT_EQ(stopped.kind, kRecordFlatWater);
  }
}

TEST(TraceFlat, BrillianceRampsTheReflectionDownTheWater) {
  // Calm water: mix = A - 2 d flatPerspective B aspect, with q from the
  // distance below the horizon and the brilliance.
  struct Case {
    float brilliance, below;  // below: (v - horizonPos) / aspect / (1.01 - horizonFrac)
  } cases[] = {{0, 0.05f}, {0, 0.6f}, {40, 0.3f}, {90, 0.05f}, {90, 0.9f}};
  for (const Case& k : cases) {
    SceneFixture s(64, 48);
    s.params.waterStyle = 1;
    s.params.wavinessFloat = 0;
    s.params.heightFloat = 0;
    s.params.brillianceFloat = k.brilliance;
    RenderContext& c = s.Derive();
    float v = c.horizonPos + k.below * c.aspect * (1.01f - c.horizonFrac);
    PixelRecord r = Fresh();
    TraceFlat(0.0f, v, c, r);
    ASSERT_EQ(r.kind, kRecordFlatWater);
    double q = (0.5 - 0.5 * k.below) * (0.5 - 0.5 * k.below) + k.brilliance * 0.01;
    double A = q < 0.5 ? 2 * q : 1, B = q >= 0.5 ? 1 - 2 * (q - 0.5) : 1;
    double d = (v + 0.0001 - c.horizonPos) / c.aspect;
    double mix = std::clamp(A - d * 2 * c.flatPerspective * B * c.aspect, 0.0, 1.0);
    EXPECT_NEAR(r.mix, mix, 1e-5) << k.brilliance << " " << k.below;
  }
}

// Points traced together (above the offset line and in the water, with
// waves and rings, in groups short and full) get the records of their own
// traces, byte for byte.
TEST(TraceFlat, PointsTracedTogetherGetTheirOwnRecords) {
  SceneFixture s(64, 48);
  s.params.waterStyle = 1;
  s.params.offsetFloat = 20;
  s.params.wavinessFloat = 100;
  s.params.heightFloat = 100;
  s.params.yCenter = 0.8f;
  s.params.blurFloat = 50;
  s.params.complexityFloat = 60;
  RenderContext& c = s.Derive();
  ASSERT_GT(c.rippleSpan, 0);
  float u[kMaxFlatPoints], v[kMaxFlatPoints];
  for (int count = 1; count <= kMaxFlatPoints; ++count) {
    for (int i = 0; i < count; ++i) {
      u[i] = -0.3f + 0.071f * float(i * count);
      v[i] = c.offsetPos + (i % 3 == 1 ? -0.05f : 0.013f * float(i + count));
    }
    // Cleared byte for byte, padding too, before the records are compared.
    auto clear = [](PixelRecord& r) {
      std::memset(&r, 0, sizeof r);
      r.seed = 1;
      r.kind = kRecordUntraced;
    };
    PixelRecord together[kMaxFlatPoints];
    PixelRecord* records[kMaxFlatPoints];
    for (int i = 0; i < count; ++i) {
      clear(together[i]);
      records[i] = &together[i];
    }
    TraceFlatPoints(count, u, v, c, records);
    for (int i = 0; i < count; ++i) {
      PixelRecord alone;
      clear(alone);
      TraceFlat(u[i], v[i], c, alone);
      EXPECT_EQ(std::memcmp(&alone, &together[i], sizeof alone), 0) << count << " " << i;
      EXPECT_EQ(alone.kind, i % 3 == 1 ? kRecordFlatAbove : kRecordFlatWater);
    }
  }
}

TEST(TraceWave, LevelAndRisingRaysAreNoWaterAndMapToThemselves) {
  SceneFixture s(64, 48);
  s.params.spin = 20;
  RenderContext& c = s.Derive();
  for (double v : {double(c.horizonPos), c.horizonPos - 0.05, -0.4})
    for (double u : {-0.3, 0.0, 0.25}) {
      PixelRecord r = Fresh();
      TraceWave(u, v, c, r);
      EXPECT_EQ(r.kind, kRecordNoWater);
      EXPECT_EQ(r.surfaceHit, 0);
      EXPECT_EQ(r.blurAmount, 0.0f);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.hitPoint[i], -1.0);
        EXPECT_EQ(r.normal[i], -1.0);
        EXPECT_EQ(r.viewDir[i], -1.0);
      }
      ImagePoint p = ToImage(u, v, c);
      EXPECT_NEAR(r.sampleX, p.x, 1e-6);
      EXPECT_NEAR(r.sampleY, p.y, 1e-6);
      // towardEye is written for every record of this style.
      Vec3d d = CameraRay(u, v - c.horizonPos, c);
      EXPECT_DOUBLE_EQ(r.towardEye[1], -d.y);
    }
}

TEST(TraceWave, HitsBeyondTheOffsetLineDepthAreNoWater) {
  SceneFixture s(64, 48);
  s.params.offsetFloat = 40;
  RenderContext& c = s.Derive();
  int band = 0, water = 0;
  for (int i = 1; i < 60; ++i) {
    double v = c.horizonPos + i * (c.offsetPos - c.horizonPos) / 40;
    PixelRecord r = Fresh(100 + i);
    TraceWave(0.05, v, c, r);
    if (r.kind == kRecordNoWater) {
      ++band;
      // The band shows the unchanged image: the ray found water, but beyond
      // the offset line's depth.
      EXPECT_LT(v, c.offsetPos + 0.03);
      Vec3d eye{0, CameraHeight(c), 0}, hit{-9, -9, -9};
      ASSERT_TRUE(MarchToSurface(eye, CameraRay(0.05, v - c.horizonPos, c), c, hit));
      EXPECT_GT(hit.z, c.offsetLineDepth);
      ImagePoint p = ToImage(0.05, v, c);
      EXPECT_NEAR(r.sampleX, p.x, 1e-6);
      EXPECT_NEAR(r.sampleY, p.y, 1e-6);
    } else {
      ++water;
      ASSERT_EQ(r.kind, kRecordWaveHit);
      EXPECT_GT(v, c.offsetPos - 0.03);
      EXPECT_EQ(r.surfaceHit, 1);
      EXPECT_LE(r.hitPoint[2], c.offsetLineDepth);
      double n = r.normal[0] * r.normal[0] + r.normal[1] * r.normal[1] + r.normal[2] * r.normal[2];
      EXPECT_NEAR(n, 1.0, 1e-9);
      EXPECT_GT(r.normal[1], 0.0);
      EXPECT_EQ(r.slopeVariance[0], c.filteredSlopeVariance[0]);
      float m = std::max(r.footprint[0] * r.footprint[0] + r.footprint[1] * r.footprint[1],
                         r.footprint[2] * r.footprint[2] + r.footprint[3] * r.footprint[3]);
      EXPECT_LE(m, 0.2025f * 1.0001f);
      EXPECT_GT(m, 0.0f);
    }
  }
  EXPECT_GT(band, 20);
  EXPECT_GT(water, 10);
}

TEST(TraceWave, CalmWaterMirrorsAboutTheOffsetLine) {
  SceneFixture s(64, 48);
  s.params.wavinessFloat = 0;
  s.params.yCenter = 0.2f;  // no rings
  s.params.offsetFloat = 30;
  s.params.spin = -15;
  RenderContext& c = s.Derive();
  for (double v : {c.offsetPos + 0.01, c.offsetPos + 0.2})
    for (double u : {-0.2, 0.1}) {
      PixelRecord r = Fresh(3);
      TraceWave(u, v, c, r);
      ASSERT_EQ(r.kind, kRecordWaveHit);
      EXPECT_NEAR(r.normal[1], 1.0, 1e-12);
      ImagePoint m = ToImage(u, 2 * c.offsetPos - v, c);
      EXPECT_NEAR(r.sampleX, m.x, 1e-6);
      EXPECT_NEAR(r.sampleY, m.y, 1e-6);
    }
}

TEST(TraceWave, FootprintsAreClampedToTheLimit) {
  SceneFixture s(64, 64);
  s.params.wavinessFloat = 100;
  s.params.complexityFloat = 100;
  RenderContext& c = s.Derive();
  int hits = 0, atLimit = 0;
  for (int i = 1; i < 60; ++i)
    for (int j = -4; j <= 4; ++j) {
      PixelRecord r = Fresh(uint32_t(i * 100 + j + 50));
      TraceWave(j * 0.06, c.horizonPos + i * 0.008, c, r);
      if (!r.surfaceHit) continue;
      ++hits;
      const float* f = r.footprint;
      float m = std::max(f[0] * f[0] + f[1] * f[1], f[2] * f[2] + f[3] * f[3]);
      EXPECT_LE(m, 0.2025f * 1.0001f);
      if (m > 0.2025f * 0.9999f) ++atLimit;
    }
  EXPECT_GT(hits, 400);
  EXPECT_GT(atLimit, 10);
}

TEST(TraceWave, TracesWithThePixelsSeedReuseItsOctaveWeights) {
  SceneFixture s(64, 64);
  RenderContext& c = s.Derive();
  PixelRecord a = Fresh(77), b = Fresh(77), fresh = Fresh(78);
  TraceWave(0.0, 0.2, c, a);
  double footprint = c.lodFootprint;
  TraceWave(0.1, 0.3, c, b);  // a sub-sample of the same pixel
  EXPECT_EQ(c.lodFootprint, footprint);
  TraceWave(0.1, 0.3, c, fresh);
  EXPECT_NE(c.lodFootprint, footprint);
  EXPECT_EQ(c.lodSeed, 78u);
}

TEST(TraceWave, BlurFollowsTheCornersOwnHeight) {
  SceneFixture s(64, 64);
  s.params.blur = 50;
  s.params.horizonFloat = 20;
  RenderContext& c = s.Derive();
  for (double v : {-0.1, 0.3}) {
    PixelRecord r = Fresh(9);
    TraceWave(0, v, c, r);
    ASSERT_EQ(r.kind, kRecordWaveHit) << v;
    EXPECT_FLOAT_EQ(r.blurAmount, float(0.5f * float(v / c.aspect)) * 2);  // negative above the centre
  }
}

TEST(TraceWave, RaysThatNeverMeetTheWavesAreNoWater) {
  SceneFixture s(64, 64);
  s.params.altitudeFloat = 0;
  RenderContext& c = s.Derive();
  c.waveAmplitude = 60;  // crests far above the eye, beyond what the settings reach
  Vec3d eye{0, CameraHeight(c), 0};
  int misses = 0;
  for (int i = 1; i <= 200; ++i) {
    double v = c.horizonPos + i * 0.0025, u = 0.13;
    Vec3d D = CameraRay(u, v - c.horizonPos, c);
    PixelRecord r = Fresh(uint32_t(5000 + i));
    TraceWave(u, v, c, r);  // sets the octave weights and maxMarch of this ray
    Vec3d hit{-9, -9, -9};
    if (MarchToSurface(eye, D, c, hit)) continue;
    ++misses;
    EXPECT_EQ(r.kind, kRecordNoWater);
    EXPECT_EQ(r.surfaceHit, 0);
    EXPECT_EQ(r.hitPoint[0], -1.0);
  }
  EXPECT_GT(misses, 0);
}

TEST(ReflectToImage, CalmWaterShowsTheMirrorPoint) {
  SceneFixture s;
  RenderContext& c = s.Derive();
  Vec3d D = CameraRay(0.2, 0.15, c);
  Vec2d r = ReflectToImage(D, {0, 1, 0}, 0, 0, c);
  EXPECT_NEAR(r.u, 0.2, 1e-12);
  EXPECT_NEAR(r.v, -0.15, 1e-12);
  // A tilted normal moves the reflection; the reflected ray still points up.
  Vec2d t = ReflectToImage(D, {0, 1, 0}, 0.01, 0, c);
  EXPECT_NE(t.u, r.u);
  EXPECT_LT(t.v, 0.0);
  // A face turned away from the viewer would send the ray down: it is
  // turned up again, so the image is still seen from below the eye line.
  Vec3d N = Normalise({0, 0.3, 1});
  Vec3d R = D - N * (2 * Dot(D, N));
  ASSERT_LT(R.y, 0.0);
  Vec2d up = ReflectToImage(D, N, 0, 0, c);
  EXPECT_NEAR(up.v, R.y * c.focalLength / R.z, 1e-12);
}

TEST(ClampFootprint, LongAxesShrinkToTheLimit) {
  PixelRecord r{};
  float big[4] = {0.9f, 0, 0.3f, 0.3f};
  std::memcpy(r.footprint, big, sizeof big);
  ClampFootprint(r);
  EXPECT_FLOAT_EQ(r.footprint[0], 0.45f);
  EXPECT_FLOAT_EQ(r.footprint[2], 0.15f);
  EXPECT_FLOAT_EQ(r.footprint[3], 0.15f);
  float small[4] = {0.3f, 0.3f, -0.1f, 0.2f};
  std::memcpy(r.footprint, small, sizeof small);
  ClampFootprint(r);
  EXPECT_EQ(std::memcmp(r.footprint, small, sizeof small), 0);
}

TEST(TraceJobGrid, TracesEveryCornerOfTheTileAndItsBorder) {
  SceneFixture s(10, 10);
  s.params.horizonFloat = 100;  // the image above the offset line everywhere but the last row
  s.params.waterStyle = 1;
  s.SetJobRect(0, 0, 10, 10);
  RenderContext& c = s.Derive();
  ASSERT_EQ(s.records.size(), 144u);
  for (PixelRecord& r : s.records) std::memset(&r, 0xAB, sizeof r);  // host memory is not zeroed
  TraceJobGrid(s.job, c);
  for (int y = -1; y <= 10; ++y)
    for (int x = -1; x <= 10; ++x) {
      const PixelRecord* r = GridRecord(c, x, y);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r, &s.records[(x + 1) + 12 * (y + 1)]);
      EXPECT_EQ(r->seed, uint32_t((x * 7607) ^ (y * 661)));
      if (y < 8) {
        // Sample (x, y) sees the bottom-right corner of pixel (x, y).
        ASSERT_EQ(r->kind, kRecordFlatAbove) << x << "," << y;
        EXPECT_NEAR(r->sampleX, (x + 1) / 10.0, 1e-6);
        EXPECT_NEAR(r->sampleY, (y + 1) / 10.0, 1e-6);
        EXPECT_EQ(r->outside, uint32_t(x == 10 || y == 10));
      }
      EXPECT_EQ(r->noSample, 0);
    }
  EXPECT_EQ(GridRecord(c, -2, 0), nullptr);
  EXPECT_EQ(GridRecord(c, 0, 11), nullptr);
}

TEST(TraceCorner, ResultDoesNotDependOnWhatWasTracedBefore) {
  SceneFixture s(64, 64);
  s.params.spin = 12;
  s.params.heightFloat = 80;
  s.params.yCenter = 0.7f;
  s.params.previewScale = 2;
  s.params.panX = 6;
  s.SetJobRect(0, 0, 30, 30);
  RenderContext& c = s.Derive();
  PixelRecord alone, after;
  TraceCorner(7, 25, c, alone, s.job, PixelSeed(7, 25));
  for (int x = 0; x < 5; ++x) {
    PixelRecord other;
    TraceCorner(float(x), 28, c, other, s.job, PixelSeed(x, 28));
  }
  TraceCorner(7, 25, c, after, s.job, PixelSeed(7, 25));
  ASSERT_EQ(alone.kind, kRecordWaveHit);
  EXPECT_EQ(std::memcmp(&alone, &after, sizeof alone), 0);
  // The same seed reuses the weights, which belong to this very pixel.
  PixelRecord again;
  TraceCorner(7, 25, c, again, s.job, PixelSeed(7, 25));
  EXPECT_EQ(std::memcmp(&alone, &again, sizeof alone), 0);
}

}  // namespace
