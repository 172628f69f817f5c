#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "blend_test_support.h"
#include "imaging/ColourTable.h"
#include "imaging/GlueBlend.h"

namespace {

// Two pixel pairs that reach both sides of every threshold at half (16384):
// A: water (0.25, 0.5, 0.75), source (0.75, 0.25, 1.0);
// B: water (0.1, 0.9, 1.0), source (0.3, 0.6, 0.0).
const Channels15 kWaterA{{8192, 16384, 24576}}, kSourceA{{24576, 8192, 32768}};
const Channels15 kWaterB{{3276, 29491, 32768}}, kSourceB{{9830, 19660, 0}};

struct ModeCase {
  int32_t glue;
  int32_t a[3], b[3];  // expected 15-bit results for pair A and pair B
};

// Worked by hand from the integer formulas (e.g. superlay, A red: p = 6144,
// a = 21632, q = 18432, c = 1152, m = 11136 < 16384, (31616 x 11136) >> 14 =
// 21489; burn, A red: (-8192 x 32768) / 8193 = -32764, + 32768 = 4).
const ModeCase kPerChannel[] = {
    {2, {20480, 10240, 32768}, {7863, 23592, 0}},       // procedural +
    {3, {14336, 20480, 32768}, {4258, 32768, 32768}},   // procedural -
    {4, {20480, 16384, 8192}, {11140, 13763, 32768}},   // difference
    {5, {24576, 16384, 32768}, {9830, 29491, 32768}},   // lighten
    {6, {8192, 8192, 24576}, {3276, 19660, 0}},         // darken
    {7, {32768, 24576, 32768}, {13106, 32768, 32768}},  // add
    {8, {0, 8192, 0}, {0, 9831, 32768}},                // subtract
    {9, {6144, 4096, 24576}, {982, 17693, 0}},          // multiply
    {10, {26624, 20480, 32768}, {12123, 31457, 32768}}, // screen
    {11, {12288, 8192, 32768}, {1965, 30147, 32768}},   // hard light
    {12, {20480, 8192, 32768}, {1965, 30147, 0}},       // overlay
    {13, {21489, 13200, 32768}, {2333, 32746, 0}},      // superlay
    {14, {20480, 16384, 8192}, {11140, 13763, 32768}},  // exclusion
    {17, {8192, 8192, 32768}, {0, 32768, 32768}},       // linear light
    {18, {16384, 8192, 32768}, {6552, 26214, 32768}},   // pin light
    {19, {16384, 16384, 32768}, {3276, 29491, 0}},      // spin light
    {20, {16705, 8224, 32768}, {0, 32768, 0}},          // vivid a
    {21, {0, 24576, 16384}, {0, 32768, 32768}},         // vivid b
    {24, {32768, 24576, 8192}, {13106, 16385, 32768}},  // similarity
    {25, {32768, 24576, 8192}, {17037, 13108, 32768}},  // cross
    {26, {16384, 8192, 8192}, {6554, 9831, 32768}},     // hard diff
    {27, {21504, 8192, 32768}, {4324, 25856, 128}},     // soft light
    {30, {32768, 16384, 32768}, {10921, 32768, 32768}}, // dodge
    {31, {4, 0, 32768}, {0, 18204, 1}},                 // burn
    {32, {20480, 12288, 26624}, {9174, 28507, 32768}},  // ace
    {33, {12288, 10240, 24576}, {7863, 25558, 0}},      // king
    {34, {12288, 12288, 30720}, {3931, 20643, 0}},      // queen
    {35, {20480, 14336, 32768}, {5242, 23592, 32768}},  // jack
    {36, {8192, 0, 0}, {1092, 16384, 0}},               // and
    {37, {24576, 24576, 57344}, {12014, 32767, 32768}}, // or
    {38, {16384, 24576, 57344}, {10922, 16383, 32768}}, // xor
    {40, {24576, 16384, 32768}, {6552, 26214, 0}},      // hot
    {41, {8192, 16384, 32768}, {6552, 26214, 32768}},   // cold
    {42, {28672, 8192, 32768}, {3930, 27526, 0}},       // wet
    {43, {24576, 8192, 32768}, {2620, 18348, 0}},       // dry
    {44, {20480, 8192, 32768}, {1965, 30147, 32768}},   // up
    {45, {12288, 8192, 32768}, {1965, 30147, 0}},       // down
    {52, {0, 0, 32768}, {0, 32768, 0}},                 // hard mix
    {68, {32768, 24576, 8192}, {13106, 16385, 32768}},  // negation
    {69, {8192, 16384, 8192}, {29492, 3277, 32768}},    // contrast negate
};

// Bright and dim take one pixel's whole colour by the cleared luma sums: A's
// water sum 3776512 is below its source's 4038656, B's 5593406 above 3705910.
const ModeCase kByLuma[] = {
    {28, {24576, 8192, 32768}, {3276, 29491, 32768}},  // bright: source for A, water for B
    {29, {8192, 16384, 24576}, {9830, 19660, 0}},      // dim: water for A, source for B
};

void ExpectExact(const ModeCase& m) {
  const BlendOutcome a = Blend15(m.glue, kWaterA, kSourceA, 0.625f);
  const BlendOutcome b = Blend15(m.glue, kWaterB, kSourceB, 0.625f);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(a.At15(n), m.a[n]) << "glue " << m.glue << " pair A channel " << n;
    EXPECT_EQ(b.At15(n), m.b[n]) << "glue " << m.glue << " pair B channel " << n;
  }
  EXPECT_EQ(a.rgba[3], 0.625f) << "glue " << m.glue << " keeps water's alpha";
}

TEST(GlueBlendTest, PerChannelIntegerModesFollowTheirFormulas) {
  for (const ModeCase& m : kPerChannel) ExpectExact(m);
}

TEST(GlueBlendTest, ChannelMixingIntegerModesFollowTheirFormulas) {
  for (const ModeCase& m : kByLuma) ExpectExact(m);
  const Channels15 w{{26214, 9830, 3276}}, s{{6553, 16384, 29491}};
  const Channels15 w2{{13107, 22937, 29491}}, s2{{24576, 19660, 4915}};
  // north R: (26214 x (32768 - 9830) + 6553 x 9830) >> 15 = 20315, and so on.
  const struct {
    int32_t glue;
    int32_t a[3], b[3];
  } kNeighbours[] = {
      {48, {20315, 10485, 24247}, {21135, 19987, 19660}},
      {49, {24248, 15073, 11140}, {23429, 21626, 12288}},
      {50, {16383, 15728, 8518}, {19988, 22445, 11059}},
      {51, {8519, 11140, 16383}, {14827, 20479, 14746}},
  };
  for (const auto& m : kNeighbours) {
    const BlendOutcome a = Blend15(m.glue, w, s), b = Blend15(m.glue, w2, s2);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(a.At15(n), m.a[n]) << "glue " << m.glue << " channel " << n;
      EXPECT_EQ(b.At15(n), m.b[n]) << "glue " << m.glue << " channel " << n;
    }
  }
}

// The float modes, worked in double precision from the formulas; single
// precision may move a truncated result by a unit or two.
TEST(GlueBlendTest, FloatColourModesFollowTheirFormulas) {
  const Channels15 w{{26214, 9830, 3276}}, s{{6553, 16384, 29491}};       // orange over blue
  const Channels15 w2{{13107, 22937, 29491}}, s2{{24576, 19660, 4915}};   // sky over ochre
  const struct {
    int32_t glue;
    int32_t a[3], b[3];
  } kCases[] = {
      {15, {29174, 11201, 4011}, {9537, 21152, 28896}},   // color
      {16, {3535, 14143, 28286}, {27526, 22283, 6559}},   // luminance
      {22, {6552, 16384, 29491}, {24948, 19750, 4158}},   // saturation
      {23, {29464, 12949, 6343}, {7902, 19837, 27795}},   // hue
      {39, {9645, 9092, 5631}, {16711, 21743, 8249}},     // multibright
      {46, {21844, 11286, 9102}, {16450, 21981, 22326}},  // wax
      {47, {10920, 14927, 23667}, {21325, 20588, 11880}}, // wane
      {53, {3281, 13106, 26208}, {24414, 19638, 5076}},   // frontal
      {58, {4095, 22938, 30947}, {24030, 14043, 2730}},   // dextrous
      {59, {29865, 15351, 9545}, {4164, 16656, 24984}},   // sinister
      {60, {23424, 8783, 2927}, {9511, 21139, 28891}},    // anterior
      {61, {2957, 11830, 23660}, {26405, 21123, 5280}},   // posterior
      {62, {23120, 13844, 27134}, {23674, 25374, 27433}}, // screendim
      {64, {26213, 5897, 3275}, {20970, 32768, 31225}},   // glow
      {65, {6552, 11702, 29490}, {30719, 32768, 7371}},   // reflect
      {66, {13106, 2948, 1637}, {10485, 19391, 15612}},   // shimmer
      {67, {3276, 5851, 14745}, {15359, 19112, 3685}},    // lustre
  };
  for (const auto& m : kCases) {
    const BlendOutcome a = Blend15(m.glue, w, s, 0.5f), b = Blend15(m.glue, w2, s2);
    for (int n = 0; n < 3; ++n) {
      EXPECT_NEAR(a.At15(n), m.a[n], 2.0) << "glue " << m.glue << " first pair channel " << n;
      EXPECT_NEAR(b.At15(n), m.b[n], 2.0) << "glue " << m.glue << " second pair channel " << n;
      EXPECT_EQ(a.At15(n), std::trunc(a.At15(n))) << "glue " << m.glue << " gives 15-bit steps";
    }
    EXPECT_EQ(a.rgba[3], 0.5f) << "glue " << m.glue;
  }
}

TEST(GlueBlendTest, NormalReturnsWaterBitForBit) {
  const float water[4] = {1.7f, 0.30000001f, 12.5f, 0.4f}, source[4] = {0.2f, 0.2f, 0.2f, 1};
  float out[4];
  GlueBlend(water, source, out, 1);
  EXPECT_EQ(std::memcmp(out, water, sizeof out), 0);
}

TEST(GlueBlendTest, ValuesOutsideTheListGiveWaterInFifteenBits) {
  // 0.1 x 32768 = 3276.8 and 1.3 x 32768 = 42598.4 truncate.
  const float water[4] = {0.1f, 0.7f, 1.3f, 0.6f}, source[4] = {0.9f, 0.1f, 0.5f, 1};
  const float expected[4] = {3276 / 32768.0f, 22937 / 32768.0f, 42598 / 32768.0f, 0.6f};
  for (int32_t glue : {0, 70, -1, 1000, INT32_MIN, INT32_MAX}) {
    float out[4];
    GlueBlend(water, source, out, glue);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(out[n], expected[n]) << "glue " << glue << " channel " << n;
  }
}

TEST(GlueBlendTest, DifferenceIsExclusionForEveryInput) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> water(0.0f, 3.0f), source(0.0f, 1.0f);
  for (int i = 0; i < 2000; ++i) {
    const float w[4] = {water(random), water(random), water(random), 1}, s[4] = {source(random), source(random), source(random), 1};
    float d[4], e[4];
    GlueBlend(w, s, d, 4);
    GlueBlend(w, s, e, 14);
    ASSERT_EQ(std::memcmp(d, e, sizeof d), 0) << "at " << w[0] << " over " << s[0];
  }
}

TEST(GlueBlendTest, EdgeCasesOfSingleModes) {
  const float kTiny = 1.0f / 32768.0f;
  struct Edge {
    const char* what;
    int32_t glue;
    float w, s, expected;
  } kEdges[] = {
      {"and is bitwise: 0x8000 & 0x7FFF", 36, 1.0f, 32767 * kTiny, 0.0f},
      {"negation of 0.75 and 0.75", 68, 0.75f, 0.75f, 0.5f},
      {"negation of 0.25 and 0.25", 68, 0.25f, 0.25f, 0.5f},
      {"contrast negate of 0.25 and 0.25", 69, 0.25f, 0.25f, 0.75f},
      {"dodge by full water keeps it", 30, 1.0f, 0.0f, 1.0f},
      {"dodge by full water keeps it", 30, 1.0f, 0.6f, 1.0f},
      {"burn of full source by no water", 31, 0.0f, 1.0f, 1.0f},
      {"glow on a white source", 64, 0.3f, 1.0f, 1.0f},
      {"glow of 0.5 on 0.5", 64, 0.5f, 0.5f, 0.5f},
      {"soft light at w = 0 is (s x s) >> 15", 27, 0.0f, 0.75f, 18432 * kTiny},
  };
  for (const Edge& e : kEdges) {
    const float w[4] = {e.w, e.w, e.w, 1}, s[4] = {e.s, e.s, e.s, 1};
    float out[4];
    GlueBlend(w, s, out, e.glue);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(out[n], e.expected) << e.what;
  }
}

TEST(GlueBlendTest, StarbrightScalesWaterToFullBrightness) {
  const float source[4] = {0.3f, 0.3f, 0.3f, 1};
  float out[4];
  const float water[4] = {0.5f, 0.25f, 0.0f, 0.9f};
  GlueBlend(water, source, out, 63);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 0.5f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[3], 0.5f);

  const float black[4] = {0, 0, 0, 1};
  GlueBlend(black, source, out, 63);
  for (float v : out) EXPECT_EQ(v, 0.0f);

  // Brighter than white: the scale stays 1 and the colour passes unchanged.
  const float bright[4] = {2.5f, 0.5f, 0.25f, 0.8f};
  GlueBlend(bright, source, out, 63);
  EXPECT_EQ(out[0], 2.5f);
  EXPECT_EQ(out[1], 0.5f);
  EXPECT_EQ(out[3], 1.0f);
}

TEST(GlueBlendTest, ResultMayShareTheWaterArray) {
  float pixel[4] = {0.25f, 0.5f, 0.75f, 0.5f};
  const float source[4] = {0.75f, 0.25f, 1.0f, 1};
  GlueBlend(pixel, source, pixel, 9);
  EXPECT_EQ(pixel[0], 6144 / 32768.0f);
  EXPECT_EQ(pixel[1], 4096 / 32768.0f);
  EXPECT_EQ(pixel[2], 24576 / 32768.0f);
}

// Parietal to limbic go through the forward table, mix in the opponent
// space and come back through the inverse table. White's and black's table
// entries are the anchor rows (255, 128, 128) and (0, 128, 128), which the
// lookup turns into (32760, 16444, 16444) and (0, 16444, 16444).
TEST(GlueBlendTest, OpponentModesMixInTheTablesSpace) {
  const Channels15 white{{32768, 32768, 32768}}, black{{0, 0, 0}};
  // ovl(16444, 16444) = 32768 - ((16324 x 16324) >> 14) = 16504.
  const struct {
    int32_t glue;
    Channels15 w, s;
    int32_t lab[3];
  } kCases[] = {
      {54, black, black, {0, 16504, 16504}},       // (0 x 0) >> 15
      {54, white, black, {0, 16504, 16504}},       // (32760 x 0) >> 15
      {55, white, black, {32760, 16504, 16504}},   // 32768 - ((32768 x 8) >> 15)
      {56, white, black, {32752, 16444, 16444}},   // pin(0, 32760) = 2 x 32760 - 32768
      {57, white, black, {0, 16444, 16444}},       // pin(32760, 0) = min(32760, 0)
  };
  for (const auto& m : kCases) {
    int32_t expected[3];
    ColourTableLookup(m.lab[0], m.lab[1], m.lab[2], kInverseColourTable, expected);
    const BlendOutcome out = Blend15(m.glue, m.w, m.s, 0.75f);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(out.At15(n), expected[n]) << "glue " << m.glue << " channel " << n;
    EXPECT_EQ(out.rgba[3], 0.75f);
  }

  // Worked through the inverse lookup by hand: 16504 is grid index 7 with
  // fraction 1212, so the weights are 972 on entry (0, 7, 7) and 1212 on
  // entry (0, 8, 8).
  const uint8_t* e077 = kInverseColourTable + 48 * 7 + 768 * 7;
  const uint8_t* e088 = kInverseColourTable + 48 * 8 + 768 * 8;
  const BlendOutcome out = Blend15(54, black, black);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(out.At15(n), (e077[n] * 972 + e088[n] * 1212) / 17) << n;
}

}  // namespace
