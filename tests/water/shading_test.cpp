#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/PluginGlobals.h"
#include "platform/PluginApi.h"
#include "scene_fixture.h"
#include "settings/ParamBlock.h"
#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/Shading.h"

namespace {

// A context with the colours of a scene and the brilliance of the setting.
RenderContext MakeContext(float brillianceFloat) {
  RenderContext ctx;
  std::memset(&ctx, 0, sizeof ctx);
  ctx.brillianceFrac = brillianceFloat * 0.01f;
  ctx.waveAmplitude = 0.4f;
  const float water[3] = {0.2f, 0.3f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    ctx.waterColour[i] = water[i];
    ctx.waterTint[i] = water[i] * 0.333;
    ctx.glitterColour[i] = 1.0;
  }
  ctx.waterColour[3] = 1.0f;
  ctx.crestColour[0] = 0.8;
  ctx.crestColour[1] = 0.9;
  ctx.crestColour[2] = 0.6;
  return ctx;
}

void SetVec(double v[3], double x, double y, double z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// A wave hit seen straight from above: the view ray along -N, the crest term
// zero, the light from below so that sheen, glint and glitter vanish.
PixelRecord StraightDownHit(const RenderContext& ctx) {
  PixelRecord r;
  std::memset(&r, 0, sizeof r);
  r.kind = kRecordWaveHit;
  r.surfaceHit = 1;
  SetVec(r.normal, 0, 1, 0);
  SetVec(r.viewDir, 0, -1, 0);
  SetVec(r.towardEye, 0, 1, 0);
  SetVec(r.hitPoint, 0, ctx.waveAmplitude, 5);
  r.slopeVariance[0] = r.slopeVariance[1] = 0.04;
  return r;
}

TEST(ExponentBitPower, MatchesTheFixedValuesOfTheApproximation) {
  const float brilliance40 = 40.0f * 0.01f;
  // cosV = 0 with the default brilliance: not 1, but this exact value.
  EXPECT_EQ(ExponentBitPower(1.0, 4.0 - 3.5 * static_cast<double>(brilliance40)),
            1.0927743911743164);
  // With exponent 1 the base comes back with its lower word cleared.
  EXPECT_EQ(ExponentBitPower(1.0, 1.0), 1.0);
  EXPECT_EQ(ExponentBitPower(0.5, 1.0), 0.5);
  // Close to the real power elsewhere.
  EXPECT_NEAR(ExponentBitPower(0.25, 0.5), 0.5, 0.03);
  EXPECT_NEAR(ExponentBitPower(0.6, 2.6), std::pow(0.6, 2.6), 0.03);
  // A base of 0 gives a negligible negative number (or -0 when the scaled
  // word leaves the 32-bit range), never a usable weight.
  const double steep = ExponentBitPower(0.0, 4.0);
  const double mild = ExponentBitPower(0.0, 2.6);
  EXPECT_LE(steep, 0.0);
  EXPECT_LT(mild, 0.0);
  EXPECT_GT(mild, -1e-100);
}

TEST(ShadeSetup, BrillianceEndpointsOfTheDerivedScene) {
  SceneFixture scene;
  scene.params.brillianceFloat = 100.0f;
  const ShadeSetup full = PrepareShadeSetup(scene.Derive(), false);
  EXPECT_EQ(full.fresnelPower, 0.5);
  EXPECT_EQ(full.contrast, 1.0f);  // the contrast curve is the identity
  scene.params.brillianceFloat = 0.0f;
  const ShadeSetup none = PrepareShadeSetup(scene.Derive(), false);
  EXPECT_EQ(none.fresnelPower, 4.0);
  EXPECT_EQ(none.contrast, 0.3f);
  // The light of the derived scene comes out as a unit vector.
  const double* l = none.light;
  EXPECT_NEAR(l[0] * l[0] + l[1] * l[1] + l[2] * l[2], 1.0, 1e-12);
}

TEST(ShadeSample, UnchangedImageKindsPassThrough) {
  const RenderContext ctx = MakeContext(40.0f);
  const ShadeSetup setup = PrepareShadeSetup(ctx, false);
  for (int32_t kind : {kRecordFlatAbove, kRecordNoWater}) {
    PixelRecord r = StraightDownHit(ctx);
    r.kind = kind;
    float c[4] = {1.5f, -0.25f, 0.5f, 0.3f};
    ShadeSample(c, ctx, r, setup);
    EXPECT_EQ(c[0], 1.5f);
    EXPECT_EQ(c[1], -0.25f);
    EXPECT_EQ(c[2], 0.5f);
    EXPECT_EQ(c[3], 0.3f);
  }
}

TEST(ShadeSample, FlatWaterMixesWithTheWaterColourAndKeepsAlpha) {
  const RenderContext ctx = MakeContext(40.0f);
  const ShadeSetup setup = PrepareShadeSetup(ctx, false);
  PixelRecord r;
  std::memset(&r, 0, sizeof r);
  r.kind = kRecordFlatWater | 32;  // only the low five bits count
  r.mix = 0.25f;
  float c[4] = {1.0f, 0.0f, 0.5f, 0.6f};
  ShadeSample(c, ctx, r, setup);
  EXPECT_FLOAT_EQ(c[0], 0.2f + 0.8f * 0.25f);
  EXPECT_FLOAT_EQ(c[1], 0.3f - 0.3f * 0.25f);
  EXPECT_FLOAT_EQ(c[2], 0.5f);
  EXPECT_EQ(c[3], 0.6f);
}

TEST(ShadeSample, HitSeenFromAboveIsTheWaterTintThroughTheContrastCurve) {
  for (float brilliance : {100.0f, 0.0f}) {
    const RenderContext ctx = MakeContext(brilliance);
    ShadeSetup setup = PrepareShadeSetup(ctx, false);
    SetVec(setup.light, 0, -1, 0);
    float c[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    ShadeSample(c, ctx, StraightDownHit(ctx), setup);
    for (int i = 0; i < 3; ++i) {
      const double t = static_cast<float>(ctx.waterTint[i]);
      const double expected = (t - t * t) * setup.contrast + t * t;
      EXPECT_NEAR(c[i], expected, 1e-6) << "brilliance " << brilliance << " channel " << i;
    }
    EXPECT_EQ(c[3], 1.0f);
  }
}

TEST(ShadeSample, GlintAboveOneSurvivesOnlyForFloatOutput) {
  const RenderContext ctx = MakeContext(40.0f);
  PixelRecord r = StraightDownHit(ctx);
  // Viewed at 45 degrees with the light along the mirrored ray: full glint.
  const double s = std::sqrt(0.5);
  SetVec(r.viewDir, 0, -s, s);
  SetVec(r.towardEye, 0, s, -s);
  for (bool floatOutput : {false, true}) {
    ShadeSetup setup = PrepareShadeSetup(ctx, floatOutput);
    SetVec(setup.light, 0, s, s);
    float c[4] = {0.5f, 0.5f, 0.5f, 1.5f};
    ShadeSample(c, ctx, r, setup);
    if (floatOutput) {
      EXPECT_GT(c[0], 1.0f);
      EXPECT_EQ(c[3], 1.5f);
    } else {
      EXPECT_EQ(c[0], 1.0f);
      EXPECT_EQ(c[3], 1.0f);
    }
  }
}

TEST(GlintLobes, RiseFromZeroPastTheThreshold) {
  EXPECT_EQ(SheenLobe(0.92), 0.0);
  EXPECT_EQ(GlintLobe(0.5), 0.0);
  EXPECT_NEAR(SheenLobe(1.0),
              0.110237 * 0.08 + 4.73301 * 0.0064 + 133.759 * 0.000512 + 2798.76 * 4.096e-5 +
                  46240.4 * 3.2768e-6,
              1e-9);
  EXPECT_GT(GlintLobe(1.0), SheenLobe(1.0));
}

TEST(GlitterBrdf, PeakOfTheBeckmannLobe) {
  // Light, view and normal all along z: the slope density at its peak,
  // Fresnel at normal incidence and no masking.
  const double tx[3] = {0, 0, 1}, ty[3] = {1, 0, 0};
  const double sigma2[2] = {0.04, 0.04};
  const double up[3] = {0, 1, 0};
  const float g = GlitterBrdf(up, up, up, tx, ty, sigma2);
  const double peak = 1.0 / (0.04 * 6.283185307);
  EXPECT_NEAR(g, 0.02 * peak / 4.0, 1e-5);
  EXPECT_EQ(Lambda(1.0f, 0.04), 0.0f);
  EXPECT_FALSE(std::isnan(Lambda(1.0000001f, 0.04)));
  // A light behind the surface gives no glitter.
  const double down[3] = {0, -1, 0};
  EXPECT_EQ(GlitterBrdf(down, up, up, tx, ty, sigma2), 0.0f);
}

// Shading takes the light's part of the glitter once per setup: with the
// setup's term, the reflectance is GlitterBrdf's for the light in the
// glitter frame, bit for bit, whatever the light, view, normal and slopes.
TEST(GlitterBrdf, TheSetupsLightTermGivesTheSameReflectance) {
  const double lights[][3] = {{0.3, 0.8, -0.5}, {-0.6, 0.2, 0.7}, {0.0, 1.0, 0.0},
                              {0.9, 0.1, 0.1},  {0.2, 0.5, 2.0},  {-1.0, 0.3, -0.4}};
  uint32_t state = 12345;
  const auto next = [&state] {  // a small fixed sequence in (-1, 1)
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 23) - 1.0;
  };
  const auto unit = [&](double v[3]) {
    v[0] = next();
    v[1] = std::fabs(next()) + 0.05;
    v[2] = next();
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= len;
  };
  int lit = 0;
  for (const auto& light : lights) {
    RenderContext ctx = MakeContext(50.0f);
    for (int i = 0; i < 3; ++i) ctx.lightDir[i] = light[i];
    const ShadeSetup setup = PrepareShadeSetup(ctx, false);
    const double* l = setup.light;
    const double lg[3] = {l[0], -l[2], l[1]};  // the glitter frame, as shading turns it
    for (int k = 0; k < 200; ++k) {
      double v[3], n[3];
      unit(v);
      unit(n);
      const double sigma2[2] = {0.001 + 0.05 * std::fabs(next()), 0.001 + 0.05 * std::fabs(next())};
      const float whole = GlitterBrdf(lg, v, n, kGlitterTx, kGlitterTy, sigma2);
      const float split = GlitterBrdfLit(lg, setup.glitterLight, v, n, kGlitterTx, kGlitterTy, sigma2);
      ASSERT_EQ(std::memcmp(&whole, &split, sizeof whole), 0) << whole << " " << split;
      lit += whole > 0.0f;
    }
  }
  EXPECT_GT(lit, 300);  // most of the pairs reflect something
}

TEST(FloatOutput, FollowsTheTargetImage) {
  ParamBlock params;
  std::memset(&params, 0, sizeof params);
  FilterRecord host;
  std::memset(&host, 0, sizeof host);
  WorkingBlock working;
  std::memset(&working, 0, sizeof working);
  TiledImage out;
  std::memset(&out, 0, sizeof out);

  params.renderTarget = 0;
  host.imageMode = plugInModeRGBColor;
  host.depth = 8;
  EXPECT_FALSE(FloatOutput(params, &host, &working));
  host.imageMode = plugInModeGray32;
  EXPECT_TRUE(FloatOutput(params, &host, &working));
  host.imageMode = plugInModeRGBColor;
  host.depth = 32;
  EXPECT_TRUE(FloatOutput(params, &host, &working));
  EXPECT_FALSE(FloatOutput(params, nullptr, &working));

  params.renderTarget = 1;
  EXPECT_FALSE(FloatOutput(params, &host, &working));

  params.renderTarget = 2;
  EXPECT_FALSE(FloatOutput(params, &host, &working));  // no output image
  working.renderOutput = &out;
  out.format = RgbaFloat;
  EXPECT_TRUE(FloatOutput(params, &host, &working));
  out.format = Rgba16;
  EXPECT_FALSE(FloatOutput(params, &host, &working));
}

}  // namespace
