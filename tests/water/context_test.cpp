// Scene derivation: spin frame, frame height, horizon and offset lines,
// light, ripple centre and the per-render wave tables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "host/PluginGlobals.h"
#include "scene_fixture.h"
#include "water/PixelLoop.h"
#include "water/Scene.h"
#include "water/WaveField.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

TEST(RenderContext, SpinZeroIsIdentityAndFrameHeightIsAspect) {
  for (int height : {32, 64, 128}) {
    SceneFixture s(64, height);
    RenderContext& c = s.Derive();
    for (auto* m : {c.spinMatrix, c.unspinMatrix}) {
      EXPECT_EQ(m[0][0], 1.0);
      EXPECT_EQ(m[1][1], 1.0);
      EXPECT_EQ(m[0][1], 0.0);
      EXPECT_EQ(m[1][0], 0.0);
    }
    EXPECT_FLOAT_EQ(c.frameHeight, height / 64.0f);
    EXPECT_DOUBLE_EQ(c.pixelSize, 1.0 / 64);
  }
}

TEST(RenderContext, SpinNinetyGivesFrameHeightOneForAnyAspect) {
  for (int height : {16, 64, 200}) {
    SceneFixture s(64, height);
    s.params.spin = 90;
    RenderContext& c = s.Derive();
    EXPECT_FLOAT_EQ(c.frameHeight, 1.0f) << height;
  }
}

TEST(RenderContext, FrameHeightIsTheExtentAcrossTheTurnedHorizon) {
  for (float spin : {30.0f, -30.0f, 60.0f}) {
    SceneFixture s(80, 60);
    s.params.spin = spin;
    RenderContext& c = s.Derive();
    double t = spin * kTwoPi / 360;
    EXPECT_NEAR(c.frameHeight, std::fabs(std::sin(t)) + 0.75 * std::cos(t), 1e-6) << spin;
  }
}

TEST(RenderContext, SpinFrameRoundTripsAndTurnsTheHorizon) {
  SceneFixture s(80, 60);
  s.params.spin = 37;
  RenderContext& c = s.Derive();
  for (double x : {0.0, 0.3, 0.9})
    for (double y : {0.1, 0.5, 1.0}) {
      Vec2d p = MapToSpinFrame(x, y, c);
      ImagePoint back = ToImage(p.u, p.v, c);
      EXPECT_NEAR(back.x, x, 1e-6);
      EXPECT_NEAR(back.y, y, 1e-6);
    }
  // A positive spin turns the frame: the image's right edge centre moves up
  // the v axis (v = dx sin t + dy cos t).
  Vec2d right = MapToSpinFrame(1.0, 0.5, c);
  EXPECT_NEAR(right.v, 0.5 * std::sin(37 * kTwoPi / 360), 1e-6);
  // Both ends of the offset line lie on v = offsetPos.
  for (const float* e : {c.offsetLineStart, c.offsetLineEnd})
    EXPECT_NEAR(MapToSpinFrame(e[0], e[1], c).v, c.offsetPos, 1e-6);
}

TEST(RenderContext, HorizonAndOffsetLines) {
  SceneFixture s(100, 50);
  s.params.horizonFloat = 100;
  s.params.offsetFloat = 0;
  RenderContext& c = s.Derive();
  EXPECT_FLOAT_EQ(c.horizonFrac, 0.99f);
  EXPECT_FLOAT_EQ(c.horizonPos, 0.49f * c.frameHeight);
  EXPECT_EQ(c.offsetPos, c.horizonPos);
  EXPECT_GT(c.offsetLineDepth, 1e6);  // the offset line is the horizon: no band

  s.params.horizonFloat = 40;
  s.params.offsetFloat = 50;
  s.Derive();
  float offsetFrac = 0.396f + 0.5f * (1 - 0.396f);
  EXPECT_FLOAT_EQ(c.offsetFrac, offsetFrac);
  // With spin 0 the line runs straight across at the height of offsetFrac.
  EXPECT_FLOAT_EQ(c.offsetLineStart[0], -0.5f);
  EXPECT_FLOAT_EQ(c.offsetLineEnd[0], 1.5f);
  EXPECT_FLOAT_EQ(c.offsetLineStart[1], offsetFrac);
  EXPECT_FLOAT_EQ(c.offsetLineEnd[1], offsetFrac);
  EXPECT_FLOAT_EQ(c.offsetLineDelta[0], 2.0f);
  EXPECT_FLOAT_EQ(c.offsetLineDelta[1], 0.0f);
  // The mean plane seen at the offset line lies at eye height x focal length
  // / distance below the horizon.
  double below = (offsetFrac - 0.396) * c.frameHeight;
  EXPECT_NEAR(c.offsetLineDepth, CameraHeight(c) * c.focalLength / below, 1e-4);
}

TEST(RenderContext, LightPositionRules) {
  struct Case {
    float x, y, z;
    double expect[3];
  } cases[] = {
      // At the disc centre lightZ is the height, raised to 0.01 at least.
      {0, 0, 0.5f, {0, 0.5, 0}},
      {0, 0, -1, {0, 1, 0}},
      // Elsewhere the disc position alone decides; r = 0.5 is 45 degrees up.
      {0.3f, 0.4f, 0.9f, {0.3 / 0.5 * std::sqrt(0.5), std::sqrt(0.5), -0.4 / 0.5 * std::sqrt(0.5)}},
      {0.3f, 0.4f, -7, {0.3 / 0.5 * std::sqrt(0.5), std::sqrt(0.5), -0.4 / 0.5 * std::sqrt(0.5)}},
      // On the rim the light is on the horizon, lifted to 0.01 and normalised.
      {1, 0, 0, {1 / std::sqrt(1.0001), 0.01 / std::sqrt(1.0001), 0}},
      {0.6f, 0.8f, 0, {0.6 / std::sqrt(1.0001), 0.01 / std::sqrt(1.0001), -0.8 / std::sqrt(1.0001)}},
  };
  for (const Case& k : cases) {
    SceneFixture s;
    s.params.lightX = k.x;
    s.params.lightY = k.y;
    s.params.lightZ = k.z;
    RenderContext& c = s.Derive();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.lightDir[i], k.expect[i], 1e-6) << k.x << "," << k.y;
  }
}

TEST(RenderContext, RippleCentreOnTheWaterOrAboveTheHorizon) {
  SceneFixture s(64, 64);
  s.params.yCenter = 0.2f;  // above the horizon at 50 %
  RenderContext& c = s.Derive();
  EXPECT_EQ(c.rippleScale, 0.0);
  EXPECT_EQ(RingRipples({0, 0, 5}, c), 0.0);

  s.params.yCenter = 0.8f;
  s.params.xCenter = 0.5f;
  s.Derive();
  EXPECT_GT(c.rippleScale, 0.0);
  EXPECT_DOUBLE_EQ(c.invRippleScale, 1.0 / c.rippleScale);
  EXPECT_NEAR(c.rippleCentre[1], 0.0, 1e-12);  // on the mean plane
  EXPECT_NEAR(c.rippleCentre[0], 0.0, 1e-12);  // straight ahead
  // The eye sees the centre along its own camera ray.
  Vec2d p = MapToSpinFrame(0.5f, 0.8f, c);
  Vec3d d = CameraRay(p.u, p.v - c.horizonPos, c);
  double t = c.rippleCentre[2] / d.z;
  EXPECT_NEAR(CameraHeight(c) + d.y * t, 0.0, 1e-9);
  for (int i = 0; i < 9; ++i) EXPECT_LE(std::fabs(c.rippleOffsets.x[i]), 0.09 * c.rippleScale + 1e-6);
}

// A scripted centre far outside the image gives a mark no i32 holds; it
// converts as the processor does, to INT32_MIN, in every build.
TEST(RenderContext, CentreMarksOfCentresFarOutsideTheImage) {
  struct Case {
    float xCenter, yCenter;
    int32_t markX, markY;
  } cases[] = {{1e30f, -1e30f, INT32_MIN, INT32_MIN},
               {-3e9f, 0.5f, INT32_MIN, 25},
               {2.0f, -1.0f, 400, -50}};
  for (const Case& k : cases) {
    SceneFixture s(200, 50);
    s.params.xCenter = k.xCenter;
    s.params.yCenter = k.yCenter;
    RenderContext& c = s.Derive();
    EXPECT_EQ(c.centreMarkX, k.markX) << k.xCenter;
    EXPECT_EQ(c.centreMarkY, k.markY) << k.yCenter;
  }
}

TEST(RenderContext, ScalarsFromSettings) {
  SceneFixture s(200, 100);
  s.params.previewScale = 2;
  s.params.panX = 10;
  s.params.panY = 3;
  s.params.xCenter = 0.5f;
  s.params.yCenter = 0.25f;
  s.params.renderTarget = 1;
  s.params.sizeFloat = 0;
  RenderContext& c = s.Derive();
  EXPECT_EQ(c.centreMarkX, 45);  // 100 x 0.5 - 10 / 2
  EXPECT_EQ(c.centreMarkY, 11);  // 50 x 0.25 - 3 / 2 (integer division)
  EXPECT_EQ(c.quality, 10);
  EXPECT_EQ(c.renderStyle, 2);
  EXPECT_EQ(c.flatStyle, 0);
  EXPECT_EQ(c.rippleSpan, 0.0f);
  EXPECT_EQ(c.invRippleSpan, 0.0f);  // left unset
  EXPECT_EQ(c.lodSeed, 82593538u);
  EXPECT_EQ(s.image.addressMode, 2);
  EXPECT_FLOAT_EQ(c.waterColour[2], 0x5A5A / 65535.0f);
  EXPECT_EQ(c.waterColour[3], 1.0f);

  s.params.waterStyle = 1;
  s.params.renderTarget = 0;
  s.Derive();
  EXPECT_EQ(c.renderStyle, 1);
  EXPECT_EQ(c.flatStyle, 1);
  EXPECT_EQ(c.quality, 50);
}

TEST(PrepareRenderContext, BindsTheJobAndDerivesFromTheGlobals) {
  SceneFixture s(120, 90);
  auto globals = std::make_unique<PluginGlobals>();
  auto block = std::make_unique<WorkingBlock>();
  PrepareNoise(block->noise, s.params.randomSeed);
  globals->workingBlock = block.get();
  globals->sourceImage.addressMode = 3;
  globals->offlineRect = {0, 0, 10, 10};  // not the size of the reflected image
  s.job.globals = globals.get();
  s.params.renderTarget = 2;
  ParamBlock* keptParams = gParams;
  PluginGlobals* keptGlobals = gGlobals;
  gParams = &s.params;
  gGlobals = globals.get();

  RenderContext ctx{};
  ctx.quality = 99;
  ctx.useFixedLod = 1;
  ctx.sampleFootprint[2] = 5;
  s.job.context = &ctx;
  PrepareRenderContext(s.job);
  gParams = keptParams;
  gGlobals = keptGlobals;

  EXPECT_EQ(ctx.job, &s.job);
  EXPECT_EQ(ctx.sourceImage, &s.image);
  EXPECT_EQ(ctx.width, 120.0f);
  EXPECT_EQ(ctx.height, 90.0f);
  EXPECT_FLOAT_EQ(ctx.aspect, 0.75f);
  EXPECT_EQ(ctx.noise, &block->noise);
  EXPECT_EQ(ctx.params, &s.params);
  EXPECT_EQ(ctx.useFixedLod, 0);
  EXPECT_EQ(ctx.sampleFootprint[2], 0.0f);
  EXPECT_EQ(ctx.quality, 50);
  EXPECT_EQ(s.image.addressMode, 2);
  EXPECT_EQ(globals->sourceImage.addressMode, 2);
  EXPECT_GT(ctx.octaveScale[0], 0.0);  // the wave tables were prepared
}

TEST(WaveTables, OctavesAreNormalisedAndRingsCentred) {
  SceneFixture s;
  RenderContext& c = s.Derive();
  for (int k = 0; k < 5; ++k) {
    double lo = 1e9, hi = -1e9, sum = 0;
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 40; ++j) {
        double v = OctaveShape(kTwoPi * i / 40, kTwoPi * j / 40, float(c.octaveSharpness[k])) *
                       c.octaveScale[k] +
                   c.octaveOffset[k];
        lo = std::min(lo, v), hi = std::max(hi, v), sum += v;
      }
    EXPECT_NEAR(hi - lo, 0.25, 1e-9) << k;
    EXPECT_NEAR(sum / 1600, 0.0, 1e-9) << k;
  }
  double ring = 0;
  for (int i = 0; i < 40; ++i) ring += RingProfile(float(kTwoPi * i / 40)) + c.crestMean;
  EXPECT_NEAR(ring / 40, 0.0, 1e-6);
  // The slope statistics ran on one octave at a time and left the last one.
  for (int k = 0; k < 5; ++k) {
    EXPECT_GT(c.octaveSlopeVariance[k][0], 0.0);
    EXPECT_GT(c.octaveSlopeVariance[k][1], 0.0);
    EXPECT_EQ(c.octaveWeight[k], k == 4 ? 1.0 : 0.0);
  }
  EXPECT_FLOAT_EQ(c.ringHeight, 20 * 0.01f * 0.2f);  // restored

  s.params.wavinessFloat = 0;
  s.Derive();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(c.octaveSlopeVariance[k][0], 0.0);
}

}  // namespace
