// Water channels far above 1.0 (glints and sheen before compositing caps
// them): 15-bit values of 2^18 and more, whose products pass 32 bits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "blend_test_support.h"
#include "imaging/GlueBlend.h"

namespace {

// Water (8.0, 3.0, 5.5) over source (0.25, 0.75, 1.0). Expected values are
// the formulas evaluated in unbounded integers; e.g. multiply red is
// (262144 x 8192) >> 15 = 65536 where the 32-bit product 2^31 wraps, and
// superlay red has p = 65536, a = 32768, q = -57344, c = 903168, m = 0, so
// ((32768 - c) x 0) >> 14 = 0.
TEST(GlueOverflowTest, LargeWaterGivesTheWideResult) {
  const Channels15 water{{262144, 98304, 180224}}, source{{8192, 24576, 32768}};
  const struct {
    int32_t glue;
    int32_t expected[3];
  } kCases[] = {
      {2, {71680, 43008, 32768}},       {3, {32768, 32768, 32768}},
      {4, {139264, -24576, -147456}},   {5, {262144, 98304, 180224}},
      {7, {32768, 32768, 32768}},       {8, {253952, 73728, 147456}},
      {9, {65536, 73728, 180224}},      {10, {204800, 49152, 32768}},
      {11, {376832, 65536, 32768}},     {12, {131072, 65536, 32768}},
      {13, {0, -27648, -1261568}},      {14, {139264, -24576, -147456}},
      {17, {32768, 32768, 32768}},      {18, {491520, 163840, 327680}},
      {19, {16384, 98304, 180224}},     {20, {0, 32768, 32768}},
      {21, {32768, 32768, 32768}},      {24, {-204800, -57344, -147456}},
      {26, {253952, 73728, 147456}},    {27, {102272, 55296, 31616}},
      {30, {0, 0, 0}},                  {31, {29697, 30038, 32768}},
      {32, {2039808, 245760, 843776}},  {33, {71680, 79872, 180224}},
      {34, {-1769472, -122880, -630784}}, {35, {198656, 43008, 32768}},
      {36, {0, 0, 32768}},              {37, {270336, 122880, 180224}},
      {38, {270336, 122880, 147456}},   {39, {0, -18432, -630784}},
      {40, {0, 163840, 327680}},        {41, {950272, 294912, 622592}},
      {42, {229376, 98304, 32768}},     {43, {-229376, -32768, 32768}},
      {44, {720896, 98304, 32768}},     {45, {376832, 98304, 32768}},
      {48, {-499712, -307200, -999424}}, {49, {-1134592, -491520, -262144}},
      {50, {71680, 24576, 143360}},     {51, {8192, 79872, 69632}},
      {52, {32768, 32768, 32768}},      {62, {1280000, 73728, 32768}},
      {68, {-204800, -57344, -147456}}, {69, {262144, -65536, -147456}},
  };
  for (const auto& m : kCases) {
    const BlendOutcome out = Blend15(m.glue, water, source);
    for (int n = 0; n < 3; ++n)
      EXPECT_EQ(out.At15(n), m.expected[n]) << "glue " << m.glue << " channel " << n;
  }
}

// Every mode with inputs up to the largest floats: no intermediate may
// overflow (the sanitizer build checks that), and every result is a number.
TEST(GlueOverflowTest, ExtremeInputsGiveFiniteResultsInEveryMode) {
  const float kWater[] = {0.0f, 0.5f, 1.0f, 1.0001f, 2.0f, 8.0f, 37.3f, 1000.0f,
                          65535.99f, 65536.0f, 1.0e6f, 1.0e30f, FLT_MAX};
  const float kSource[] = {0.0f, 0.5f, 1.0f, 2.0f, 65536.0f, FLT_MAX};
  for (int32_t glue = 0; glue <= 70; ++glue) {
    for (float a : kWater) {
      for (float b : kWater) {
        for (float s : kSource) {
          const float water[4] = {a, b, a * 0.5f, 0.7f}, source[4] = {s, 0.5f, 0.25f, 1};
          float out[4];
          GlueBlend(water, source, out, glue);
          for (int n = 0; n < 4; ++n)
            ASSERT_TRUE(std::isfinite(out[n]))
                << "glue " << glue << " water " << a << ", " << b << " source " << s << " channel " << n;
        }
      }
    }
  }
}

// A NaN or infinite channel in the 15-bit modes counts as its nearest
// 32-bit value (NaN as 0) instead of reaching an undefined conversion.
TEST(GlueOverflowTest, NonFiniteChannelsSaturate) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float water[4] = {inf, nan, -inf, 1}, source[4] = {0.5f, 0.5f, 0.5f, 1};
  float out[4];
  GlueBlend(water, source, out, 0);
  EXPECT_EQ(out[0], 65536.0f);  // 2147483647 / 32768, rounded to float
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], -65536.0f);
  GlueBlend(water, source, out, 6);  // darken: min with the source
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.0f);
}

}  // namespace
