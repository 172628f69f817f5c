/*
 * Checks the settings block in memory, from defaults through integer mirrors and version upgrades
 * to snapshots. Most tests first fill a ParamBlock with junk bytes and then call ResetParamBlock,
 * so each later expectation starts from known defaults. SyncIntegerMirrors carries values from the
 * float fields to their integer twins, and UpgradeLoadedSettings goes the other way for old
 * versions. CopyLook moves the look between a live block and a snapshot, in a direction set by its
 * last argument. The tests share no state, since each builds its own blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "settings/ParamBlock.h"

namespace {

// Every byte becomes 0xA5, so a field that ResetParamBlock skips shows up as junk instead of
// passing as a plausible zero. Filling with memset requires ParamBlock to stay plain data.
ParamBlock Garbage() {
  ParamBlock p;
  std::memset(&p, 0xA5, sizeof p);
  return p;
}

TEST(ParamBlockTest, ResetGivesTheDefaultLookWhateverWasThere) {
  ParamBlock p = Garbage();
  ResetParamBlock(p);
  EXPECT_EQ(p.waterRed, 0x2E2E);
  EXPECT_EQ(p.waterGreen, 0x3E3E);
  EXPECT_EQ(p.waterBlue, 0x5A5A);
  EXPECT_EQ(p.glitterRed, 0xC2C2);
  EXPECT_EQ(p.glitterGreen, 0xBFBF);
  EXPECT_EQ(p.glitterBlue, 0xB4B4);
  const float floats[] = {p.horizonFloat, p.offsetFloat, p.spin, p.perspectiveFloat,
                          p.altitudeFloat, p.wavinessFloat, p.complexityFloat,
                          p.brillianceFloat, p.blurFloat, p.sizeFloat, p.heightFloat,
                          p.undulationFloat};
  // Matched by position with the list above, so a float added to one list needs its value at the
  // same place here and a new loop bound.
  const float expected[] = {50, 0, 0, 48, 40, 65, 84, 40, 0, 88, 20, 40};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(floats[i], expected[i]) << "float setting " << i;
  EXPECT_EQ(p.randomSeed, 1841);
  EXPECT_EQ(p.glue, 1);
  EXPECT_EQ(p.waterStyle, 2);
  EXPECT_EQ(p.previewScale, 1);
  EXPECT_EQ(p.renderTarget, 0);
  EXPECT_EQ(p.proxyPreview, 0);
  EXPECT_EQ(p.settingsVersion, -999);
  EXPECT_EQ(p.legacyInt10, 0);
  EXPECT_EQ(p.legacyInt19, 0);
  EXPECT_FLOAT_EQ(p.xCenter, 0.5f);
  EXPECT_FLOAT_EQ(p.yCenter, 0.2f);
  EXPECT_FLOAT_EQ(p.legacyVectorA[2], 0.2742261f);
  EXPECT_FLOAT_EQ(p.lightX, -0.4082483f);
  EXPECT_FLOAT_EQ(p.lightY, -0.4082483f);
  EXPECT_FLOAT_EQ(p.lightZ, 0.8164966f);
  // The default light is a unit vector: 1/6 + 1/6 + 2/3 = 1. Multiplying in double leaves the
  // rounding of the stored floats as the main error the tolerance has to cover.
  EXPECT_NEAR(std::sqrt(double(p.lightX) * p.lightX + double(p.lightY) * p.lightY +
                        double(p.lightZ) * p.lightZ),
              1.0, 1e-6);
  EXPECT_STREQ(p.name, "Nuvra Settings");
}

TEST(ParamBlockTest, IntegerMirrorsTruncateTowardZero) {
  ParamBlock p = Garbage();
  ResetParamBlock(p);
  // The three values tell truncation from its neighbours: 20.9 and 99.99 would round up to 21 and
  // 100, and -0.5 would floor to -1.
  p.heightFloat = 20.9f;
  p.blurFloat = -0.5f;
  p.perspectiveFloat = 99.99f;
  // After the reset horizonFloat is 50 and offsetFloat is 0, so a sync that touched these two
  // would turn 7 into 50 and 8 into 0.
  p.horizon = 7;
  p.offset = 8;
  SyncIntegerMirrors(p);
  EXPECT_EQ(p.rippleHeight, 20);
  EXPECT_EQ(p.blur, 0);
  EXPECT_EQ(p.perspective, 99);
  EXPECT_EQ(p.altitude, 40);
  EXPECT_EQ(p.complexity, 84);
  EXPECT_EQ(p.rippleSize, 88);
  EXPECT_EQ(p.rippleUndulation, 40);
  EXPECT_EQ(p.horizon, 7) << "horizon is not recomputed";
  EXPECT_EQ(p.offset, 8) << "offset is not recomputed";
}

// Floats past the i32 range saturate (as the fixed-point fields of the file
// do) instead of converting to whatever the machine gives; NaN gives 0.
TEST(ParamBlockTest, IntegerMirrorsSaturateAtTheInt32Range) {
  // Floats just under 2^31 are 128 apart, so 2147483520 is the largest one that still fits and
  // must convert exactly, while 2147483648 is the first that has to saturate.
  struct Case {
    float value;
    int32_t mirror;
  } cases[] = {
      {3e9f, INT32_MAX},          {-3e9f, INT32_MIN},        {2147483648.0f, INT32_MAX},
      {2147483520.0f, 2147483520}, {-2147483648.0f, INT32_MIN}, {INFINITY, INT32_MAX},
      {-INFINITY, INT32_MIN},      {NAN, 0},                  {-1e-30f, 0},
      {-99.9f, -99},
  };
  for (const Case& c : cases) {
    ParamBlock p{};
    ResetParamBlock(p);
    // All nine sources get the same value, so one mirror converted by a plain cast fails even when
    // the other eight saturate.
    for (float* f : {&p.perspectiveFloat, &p.altitudeFloat, &p.wavinessFloat, &p.complexityFloat,
                     &p.brillianceFloat, &p.blurFloat, &p.sizeFloat, &p.heightFloat,
                     &p.undulationFloat})
      *f = c.value;
    SyncIntegerMirrors(p);
    for (int32_t m : {p.perspective, p.altitude, p.waviness, p.complexity, p.brilliance, p.blur,
                      p.rippleSize, p.rippleHeight, p.rippleUndulation})
      EXPECT_EQ(m, c.mirror) << c.value;
  }
}

// The two flags are separate because the rebuilds stop at different versions: horizon and offset
// after 40, the other floats after 44.
struct UpgradeCase {
  int version;
  bool horizonReplaced;
  bool floatsRebuilt;
};

class UpgradeTest : public testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeTest, RebuildsFloatsByVersion) {
  const UpgradeCase c = GetParam();
  ParamBlock p = Garbage();
  ResetParamBlock(p);
  p.settingsVersion = c.version;
  // These integers all differ from the float defaults, and the nine from perspective on run 11 to
  // 19, so a rebuilt float at index i must equal 11 + i.
  p.horizon = 33;
  p.offset = 5;
  p.perspective = 11;
  p.altitude = 12;
  p.waviness = 13;
  p.complexity = 14;
  p.brilliance = 15;
  p.blur = 16;
  p.rippleSize = 17;
  p.rippleHeight = 18;
  p.rippleUndulation = 19;
  UpgradeLoadedSettings(p);
  EXPECT_EQ(p.horizonFloat, c.horizonReplaced ? 33.f : 50.f);
  EXPECT_EQ(p.offsetFloat, c.horizonReplaced ? 5.f : 0.f);
  const float rebuilt[] = {p.perspectiveFloat, p.altitudeFloat, p.wavinessFloat,
                           p.complexityFloat, p.brillianceFloat, p.blurFloat,
                           p.sizeFloat, p.heightFloat, p.undulationFloat};
  const float defaults[] = {48, 40, 65, 84, 40, 0, 88, 20, 40};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(rebuilt[i], c.floatsRebuilt ? float(11 + i) : defaults[i]) << "float " << i;
  // Glitter goes white together with the float rebuild, and otherwise keeps its default colour.
  EXPECT_EQ(p.glitterRed, c.floatsRebuilt ? 0xFFFF : 0xC2C2);
  EXPECT_EQ(p.glitterBlue, c.floatsRebuilt ? 0xFFFF : 0xB4B4);
}

// 40/41 and 44/45 sit on both sides of the two limits. 0 and -999 are below them too but are not
// file versions, so they must not trigger a rebuild.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeTest,
                         testing::Values(UpgradeCase{40, true, true}, UpgradeCase{1, true, true},
                                         UpgradeCase{41, false, true},
                                         UpgradeCase{44, false, true},
                                         UpgradeCase{45, false, false},
                                         UpgradeCase{0, false, false},
                                         UpgradeCase{-999, false, false}));

TEST(ParamBlockTest, CopyLookCarriesTheLookAndNothingElse) {
  ParamBlock live = Garbage();
  ResetParamBlock(live);
  live.xCenter = 0.25f;
  live.yCenter = 0.75f;
  live.panX = 10;
  live.panY = 20;
  live.previewScale = 3;
  live.centerPixelX = 40;

  // The snapshot starts as junk, so the fields checked next can only be right if CopyLook wrote
  // them.
  ParamBlock snapshot = Garbage();
  CopyLook(live, snapshot, false);
  EXPECT_EQ(snapshot.glue, 1);
  EXPECT_EQ(snapshot.waterRed, 0x2E2E);
  EXPECT_STREQ(snapshot.name, "Nuvra Settings");

  // Change the live look and the view state, then restore.
  live.glue = 30;
  // With true as the last argument the same two blocks are copied the other way, from snapshot to
  // live, so each of these edits has to be undone.
  live.horizonFloat = 70;
  live.waterStyle = 1;
  live.randomSeed = 5;
  live.legacyColour3[1] = 77;
  // The longer name leaves characters behind the shorter one, so the restore must also bring the
  // terminating zero. The buffer needs 31 bytes for this string.
  std::strcpy(live.name, "a much longer name than before");
  // The snapshot's view fields now differ from the live ones, so copying any of them back would
  // change the values checked below.
  snapshot.xCenter = 0.9f;
  snapshot.panX = 99;
  snapshot.previewScale = 7;
  snapshot.centerPixelX = 1;
  CopyLook(live, snapshot, true);
  EXPECT_EQ(live.glue, 1);
  EXPECT_EQ(live.horizonFloat, 50);
  EXPECT_EQ(live.waterStyle, 2);
  EXPECT_EQ(live.randomSeed, 1841);
  EXPECT_STREQ(live.name, "Nuvra Settings");
  EXPECT_EQ(live.xCenter, 0.25f);
  EXPECT_EQ(live.yCenter, 0.75f);
  EXPECT_EQ(live.panX, 10);
  EXPECT_EQ(live.panY, 20);
  EXPECT_EQ(live.previewScale, 3);
  EXPECT_EQ(live.centerPixelX, 40);
}

}  // namespace
