#include <gtest/gtest.h>

#include <cmath>

#include "water/PixelLoop.h"
#include "water/Shading.h"

namespace {

PixelShade WithCorners(int topLeft, int topRight, int bottomLeft, int bottomRight) {
  PixelShade s{};
  s.cornerClass[kCornerTopLeft] = topLeft;
  s.cornerClass[kCornerTopRight] = topRight;
  s.cornerClass[kCornerBottomLeft] = bottomLeft;
  s.cornerClass[kCornerBottomRight] = bottomRight;
  return s;
}

TEST(ClassifyCorners, PatternTable) {
  struct Case {
    int a, b, c, d;  // top-left, top-right, bottom-left, bottom-right
    int expected;
  };
  const Case cases[] = {
      {5, 5, 5, 5, 0},  // all alike
      {5, 5, 9, 9, 1},  // edge from left to right
      {5, 9, 5, 9, 2},  // edge from top to bottom
      {9, 5, 5, 5, 3},  // top-left cut off
      {5, 9, 5, 5, 4},  // top-right cut off
      {5, 5, 9, 5, 5},  // bottom-left cut off
      {5, 5, 5, 9, 6},  // bottom-right cut off
      {5, 9, 9, 5, 7},  // diagonal split
      {1, 2, 3, 3, 7},  // three classes
      {1, 2, 3, 4, 7},  // four classes
  };
  for (const Case& k : cases)
    EXPECT_EQ(ClassifyCorners(WithCorners(k.a, k.b, k.c, k.d)), k.expected)
        << k.a << " " << k.b << " " << k.c << " " << k.d;
}

TEST(BlendCoverage, WeightsByAreaAndAlpha) {
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  const float faintBlue[4] = {0.0f, 0.0f, 1.0f, 0.5f};
  float out[4];
  BlendCoverage(red, faintBlue, 0.0f, out);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], red[i]);
  BlendCoverage(red, faintBlue, 1.0f, out);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], faintBlue[i]);
  // Half the pixel each: the fainter sample counts by its alpha.
  BlendCoverage(red, faintBlue, 0.5f, out);
  EXPECT_FLOAT_EQ(out[0], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(out[2], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(out[3], 0.75f);
  // Nothing opaque on either side gives transparent black.
  const float clear[4] = {0.7f, 0.7f, 0.7f, 0.0f};
  BlendCoverage(clear, clear, 0.3f, out);
  for (float c : out) EXPECT_EQ(c, 0.0f);
}

TEST(NormaliseSample, KeepsOpaqueColourAndScalesTransparentOnes) {
  float opaque[4] = {0.25f, 0.5f, 0.75f, 0.5f};
  NormaliseSample(opaque);
  EXPECT_FLOAT_EQ(opaque[0], 0.25f);
  EXPECT_FLOAT_EQ(opaque[2], 0.75f);
  float negative[4] = {0.5f, 0.5f, 0.5f, -0.5f};
  NormaliseSample(negative);
  EXPECT_EQ(negative[0], -0.25f);
  EXPECT_EQ(negative[3], -0.5f);
}

}  // namespace
