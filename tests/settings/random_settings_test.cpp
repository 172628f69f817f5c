// Dice and Ecce: ranges, untouched fields, colour construction, determinism
// by seed, and the colour conversions.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "settings_test_support.h"
#include "settings/RandomSettings.h"

namespace settings_test {
namespace {

using RandomSettingsTest = SettingsTest;

// The widest range, 3 to 80, has 78 values, so 4000 draws give about 51 for each if they are
// spread evenly. A value never seen then points to a wrong end of the range, not to chance.
TEST_F(RandomSettingsTest, RandomIntCoversItsRangeOnly) {
  std::srand(3);
  for (auto [lo, hi] : {std::pair{0, 1}, std::pair{10, 70}, std::pair{3, 80}, std::pair{-5, 5}}) {
    std::vector<int> seen(size_t(hi - lo + 1));
    for (int i = 0; i < 4000; ++i) {
      const int32_t r = RandomInt(lo, hi);
      ASSERT_GE(r, lo);
      ASSERT_LE(r, hi);
      // Subtracting lo turns a draw into an index, also for negative ranges: with lo = -5, a draw
      // of -5 counts in slot 0 and 5 in slot 10.
      ++seen[size_t(r - lo)];
    }
    for (int count : seen) EXPECT_GT(count, 0) << lo << ".." << hi;
  }
  EXPECT_EQ(RandomInt(7, 7), 7);
  EXPECT_EQ(RandomInt(9, 2), 9);  // an empty range answers lo instead of spinning
  // RandomUnit answers in whole thousandths from 0 to 0.999, so u * 1000 must be an integer up to
  // floating-point error, and 1 is never reached.
  for (int i = 0; i < 1000; ++i) {
    const double u = RandomUnit();
    ASSERT_GE(u, 0.0);
    ASSERT_LE(u, 0.999);
    ASSERT_NEAR(u * 1000, std::round(u * 1000), 1e-6);
  }
}

// Holds the limits that depend on the water style. Limits shared by both styles are written
// straight into the test.
struct Ranges {
  int32_t style;
  float complexityHi, brillianceLo, brillianceHi, blurHi, altitudeHi;
};

class DiceRanges : public RandomSettingsTest, public ::testing::WithParamInterface<Ranges> {};

TEST_P(DiceRanges, EveryDrawLiesInItsRange) {
  const Ranges r = GetParam();
  std::srand(11);
  // A copy, not a reference, because RandomizeLook changes *gParams in place and the untouched
  // fields are compared with their state before the first roll.
  const ParamBlock start = *gParams;
  int black = 0;
  for (int i = 0; i < 2000; ++i) {
    ParamBlock& p = *gParams;
    p.waterStyle = r.style;
    RandomizeLook();
    EXPECT_TRUE(p.wavinessFloat >= 10 && p.wavinessFloat <= 70);
    EXPECT_TRUE(p.complexityFloat >= (r.style == 2 ? 10 : 0) && p.complexityFloat <= r.complexityHi);
    EXPECT_TRUE(p.brillianceFloat >= r.brillianceLo && p.brillianceFloat <= r.brillianceHi);
    EXPECT_TRUE(p.blurFloat >= 0 && p.blurFloat <= r.blurHi) << p.blurFloat;
    EXPECT_TRUE(p.perspectiveFloat >= 20 && p.perspectiveFloat <= 80);
    EXPECT_TRUE(p.altitudeFloat >= 1 && p.altitudeFloat <= r.altitudeHi);
    EXPECT_TRUE(p.sizeFloat >= 20 && p.sizeFloat <= 100);
    EXPECT_TRUE(p.heightFloat >= 0 && p.heightFloat <= 60);
    EXPECT_TRUE(p.undulationFloat >= 3 && p.undulationFloat <= 80);
    EXPECT_TRUE(p.randomSeed >= 0 && p.randomSeed <= 2047);
    // Never touched.
    EXPECT_EQ(p.horizonFloat, start.horizonFloat);
    EXPECT_EQ(p.offsetFloat, start.offsetFloat);
    EXPECT_EQ(p.spin, start.spin);
    EXPECT_EQ(p.lightX, start.lightX);
    EXPECT_EQ(p.lightZ, start.lightZ);
    EXPECT_EQ(p.glue, start.glue);
    EXPECT_EQ(p.xCenter, start.xCenter);
    EXPECT_STREQ(p.name, start.name);
    if (r.style != 2) {
      EXPECT_EQ(p.glitterRed, start.glitterRed);
      EXPECT_EQ(p.glitterBlue, start.glitterBlue);
      // The comparison adds 1 or 0, so black counts the rolls whose water is fully black, which
      // are measured against the expected share after the loop.
      black += p.waterRed == 0 && p.waterGreen == 0 && p.waterBlue == 0;
    } else {
      // Water: a dim blue-green (v at most 0.3); glitter: bright (v at least 0.5).
      EXPECT_LE(std::max({p.waterRed, p.waterGreen, p.waterBlue}), 0.3 * 65535 + 1);
      // The largest channel of an HSV colour equals its v, so limits on v become limits on the
      // maximum: 0.3 * 65535 = 19660.5 and 0.5 * 65535 = 32767.5, with one unit of slack for
      // rounding.
      EXPECT_GE(std::max({p.glitterRed, p.glitterGreen, p.glitterBlue}), 0.5 * 65535 - 1);
    }
  }
  if (r.style != 2) {
    // The expected share is about 0.594. Over 2000 rolls its standard deviation is about 0.011, so
    // a margin of 0.06 is more than five of them.
    EXPECT_NEAR(black / 2000.0, 60.0 / 101.0, 0.06);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, DiceRanges,
                         ::testing::Values(Ranges{2, 90, 20, 80, 51.2f, 50},
                                           Ranges{1, 60, 30, 60, 49, 90}));

TEST_F(RandomSettingsTest, SameSeedSameSettings) {
  std::srand(1234);
  RandomizeLook();
  const ParamBlock first = *gParams;
  ResetParamBlock(*gParams);
  // rand keeps one state for the whole process, so the seed must be set again directly before the
  // second roll, and the reset puts back what the first roll changed.
  std::srand(1234);
  RandomizeLook();
  EXPECT_EQ(std::memcmp(&first, gParams, sizeof first), 0);
  std::srand(1235);
  RandomizeLook();
  EXPECT_NE(std::memcmp(&first, gParams, sizeof first), 0);
}

TEST_F(RandomSettingsTest, EcceChangesOnlyTheSeedAndName) {
  std::srand(5);
  const ParamBlock before = *gParams;
  RandomizeSeed();
  NameRandom();
  EXPECT_STREQ(gParams->name, "random settings");
  ParamBlock after = *gParams;
  EXPECT_GE(after.randomSeed, 0);
  EXPECT_LE(after.randomSeed, 2047);
  // Putting the old seed and name back into the copy lets memcmp demand that all remaining bytes
  // are unchanged.
  after.randomSeed = before.randomSeed;
  std::memcpy(after.name, before.name, sizeof after.name);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
}

TEST(ColourConversions, HsvHslAndTheirSextants) {
  const Rgb red = HsvToRgb(0, 1, 1);
  EXPECT_DOUBLE_EQ(red.r, 1);
  EXPECT_DOUBLE_EQ(red.g, 0);
  const Rgb wrap = HsvToRgb(1.0, 1, 0.5);  // i = 6 counts as 0
  EXPECT_DOUBLE_EQ(wrap.r, 0.5);
  EXPECT_DOUBLE_EQ(wrap.b, 0);
  // The low channel is v * (1 - s) = 0.8 * 0.5 = 0.4, and green and blue both reach v = 0.8.
  const Rgb pale = HsvToRgb(0.5, 0.5, 0.8);  // cyan, half saturated
  EXPECT_NEAR(pale.r, 0.4, 1e-12);
  EXPECT_NEAR(pale.g, 0.8, 1e-12);
  EXPECT_NEAR(pale.b, 0.8, 1e-12);
  const Rgb none = HsvToRgb(0.3, 1, 0);
  EXPECT_EQ(none.r + none.g + none.b, 0);

  double h, s, l;
  // Worked through: the maximum is 0.21 and the minimum 0.04, so l = 0.25 / 2 = 0.125 and s = 0.17
  // / 0.25 = 0.68. Blue is largest, so h = (4 + (0.04 - 0.05) / 0.17) / 6, about 0.657.
  RgbToHsl(0.04, 0.05, 0.21, &h, &s, &l);
  EXPECT_NEAR(h, 0.657, 0.001);
  EXPECT_NEAR(s, 0.68, 1e-9);
  EXPECT_NEAR(l, 0.125, 1e-9);
  const Rgb back = HslToRgb(h, s, l);
  EXPECT_NEAR(back.r, 0.04, 1e-9);
  EXPECT_NEAR(back.g, 0.05, 1e-9);
  EXPECT_NEAR(back.b, 0.21, 1e-9);
  // One hue for each sextant: times 6 they give 0.3, 1.2, 2.4, 3.6, 4.5 and 5.7, so each branch of
  // the conversion is taken once.
  for (double hue : {0.05, 0.2, 0.4, 0.6, 0.75, 0.95}) {
    const Rgb c = HslToRgb(hue, 0.6, 0.4);
    RgbToHsl(c.r, c.g, c.b, &h, &s, &l);
    EXPECT_NEAR(h, hue, 1e-9);
    EXPECT_NEAR(s, 0.6, 1e-9);
    EXPECT_NEAR(l, 0.4, 1e-9);
  }
  // A hue beyond 0..1 still gives a colour: above 1 wraps to sextant 0, a
  // negative hue takes the last sextant's formula.
  const Rgb high = HslToRgb(2.1, 0.68, 0.125);
  EXPECT_GT(high.r, 0);
  const Rgb low = HslToRgb(-0.2, 0.68, 0.125);
  EXPECT_GE(std::min({low.r, low.g, low.b}), 0);
  EXPECT_LE(std::max({low.r, low.g, low.b}), 1);
  const Rgb black = HslToRgb(0.3, 0.5, 0);
  EXPECT_EQ(black.r + black.g + black.b, 0);
}

}  // namespace
}  // namespace settings_test
