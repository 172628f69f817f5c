#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "image_test_support.h"
#include "imaging/MipBuild.h"
#include "imaging/TiledImage.h"
#include "render/JobKinds.h"
#include "support/tiled_image_ptr.h"

namespace {

using testsupport::TiledImagePtr;
using testsupport::MakeTiledImage;

TEST(MipLevels, OneByOneImageOnlyMarksItsLevelsBuilt) {
  TiledImagePtr image = MakeTiledImage(1, 1, Rgba8);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->maxLevel, 0);
  WriteTexelWord(0, 0, image.get(), 0, 0x01020304u);
  BuildMipLevels(image.get());
  EXPECT_EQ(image->mipState, 2);
  EXPECT_EQ(ReadTexelWord(0, 0, image.get(), 0), 0x01020304u);
}

// The integer builder divides by the kernel's own total (1640) and rounds,
// so a uniform image stays exactly uniform at every level and depth.
TEST(MipLevels, UniformImagesStayUniformAtEveryLevelAndDepth) {
  struct Case {
    PixelFormat format;
    uint8_t element[16];
  };
  Case cases[] = {{Gray8, {}}, {Gray16, {}}, {Rgba8, {}}, {Rgba16, {}}, {GrayFloat, {}},
                  {RgbaFloat, {}}};
  const uint8_t gray8 = 200;
  const uint16_t gray16 = 30001;
  const uint32_t rgba8 = PackRgba8(200, 255, 1, 254);
  const uint16_t rgba16[4] = {32768, 12345, 7, 30000};
  const float grayFloat = 0.3f;
  const float rgbaFloat[4] = {0.7f, 0.1f, 2.5f, 1.0f};
  std::memcpy(cases[0].element, &gray8, 1);
  std::memcpy(cases[1].element, &gray16, 2);
  std::memcpy(cases[2].element, &rgba8, 4);
  std::memcpy(cases[3].element, rgba16, 8);
  std::memcpy(cases[4].element, &grayFloat, 4);
  std::memcpy(cases[5].element, rgbaFloat, 16);

  for (const Case& c : cases) {
    TiledImagePtr image = MakeTiledImage(45, 29, c.format);
    ASSERT_TRUE(image);
    imagetest::FillLevel(image.get(), 0, c.element);
    BuildMipLevels(image.get());
    EXPECT_EQ(image->mipState, 2);
    const bool isFloat = c.format == GrayFloat || c.format == RgbaFloat;
    for (int32_t k = 1; k <= image->maxLevel; ++k) {
      ASSERT_TRUE(imagetest::LevelIsUniform(image.get(), k)) << c.format << " level " << k;
      const uint8_t* p = TexelAddress(image.get(), k, 0, 0);
      if (!isFloat) {
        ASSERT_EQ(std::memcmp(p, c.element, size_t(image->bytesPerPixel)), 0)
            << c.format << " level " << k;
      } else {
        for (int ch = 0; ch < image->channels; ++ch) {
          float got, want;
          std::memcpy(&got, p + 4 * ch, 4);
          std::memcpy(&want, c.element + 4 * ch, 4);
          ASSERT_NEAR(got, want, want * 2e-6f) << c.format << " level " << k;
        }
      }
    }
  }
}

TEST(MipLevels, KernelWeightsAndRoundingOfTheIntegerBuilder) {
  // One bright source pixel spreads over the destination by the 6 x 6
  // kernel: destination (x, y) weighs source (10, 10) by the kernel entry at
  // row 10 - (2y - 2), column 10 - (2x - 2).
  TiledImagePtr image = MakeTiledImage(24, 24, Gray16);
  WriteTexel16(10, 10, image.get(), 0, 16400);  // 10 x 1640
  BuildMipLevels(image.get());
  EXPECT_EQ(ReadTexel16(5, 5, image.get(), 1), 2560);  // weight 256
  EXPECT_EQ(ReadTexel16(4, 5, image.get(), 1), 640);   // 64
  EXPECT_EQ(ReadTexel16(6, 5, image.get(), 1), 40);    // 4
  EXPECT_EQ(ReadTexel16(4, 4, image.get(), 1), 160);   // 16
  EXPECT_EQ(ReadTexel16(6, 4, image.get(), 1), 10);    // 1
  EXPECT_EQ(ReadTexel16(6, 6, image.get(), 1), 0);     // a zero corner
  EXPECT_EQ(ReadTexel16(3, 5, image.get(), 1), 0);     // outside the kernel

  // Sums are rounded to nearest: 5 x 256 / 1640 = 0.78 gives 1, 5 x 64 / 1640 gives 0.
  TiledImagePtr small = MakeTiledImage(24, 24, Gray8);
  WriteTexel8(10, 10, small.get(), 0, 5);
  BuildMipLevels(small.get());
  EXPECT_EQ(ReadTexel8(5, 5, small.get(), 1), 1);
  EXPECT_EQ(ReadTexel8(4, 5, small.get(), 1), 0);
}

// Rgba8 levels sum a pixel's four channels at once: every level, over
// random pixels, saturated and dark images, odd sizes whose edges clamp,
// tile seams (700 columns) and rectangles that start inside the level, is
// the channel-by-channel build's to the byte.
TEST(MipLevels, FourChannelSumsMatchTheChannelByChannelBuild) {
  const struct {
    int32_t width, height;
    int fill;  // 0 random, 1 every byte 255, 2 every byte 0 but alpha
    IRect rect;  // of level 1; empty: whole levels
  } cases[] = {
      {700, 300, 0, {0, 0, 0, 0}}, {37, 23, 0, {0, 0, 0, 0}},  {1, 9, 0, {0, 0, 0, 0}},
      {130, 70, 1, {0, 0, 0, 0}},  {130, 70, 2, {0, 0, 0, 0}}, {600, 200, 0, {7, 13, 61, 290}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", fill " << c.fill);
    TiledImagePtr fast = MakeTiledImage(c.width, c.height, Rgba8);
    if (c.fill == 0) imagetest::FillRandom(fast.get(), uint32_t(c.width * 7 + c.height));
    for (int32_t y = 0; c.fill && y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x)
        WriteTexelWord(x, y, fast.get(), 0, c.fill == 1 ? 0xFFFFFFFFu : 0x000000FFu);
    TiledImagePtr reference = MakeTiledImage(c.width, c.height, Rgba8);
    CopyTiles(fast.get(), reference.get());
    for (int32_t k = 1; k <= fast->maxLevel; ++k) {
      const bool part = k == 1 && c.rect.bottom > c.rect.top;
      const IRect level = part ? c.rect : IRect{0, 0, fast->height[k], fast->width[k]};
      BuildMipLevel(fast.get(), k - 1, level, k);
      BuildMipLevelChannelByChannel(reference.get(), k - 1, level, k);
    }
    ASSERT_GT(fast->maxLevel, 0);
    EXPECT_TRUE(imagetest::SamePixels(fast.get(), reference.get()));
  }
}

TEST(MipLevels, PoolBuildMatchesOneCallOverEachWholeLevel) {
  TiledImagePtr pooled = MakeTiledImage(300, 170, Rgba8);
  imagetest::FillRandom(pooled.get(), 11);
  TiledImagePtr direct = MakeTiledImage(300, 170, Rgba8);
  CopyTiles(pooled.get(), direct.get());
  BuildMipLevels(pooled.get(), BuildLevelOnPool);
  for (int32_t k = 1; k <= direct->maxLevel; ++k)
    BuildMipLevel(direct.get(), k - 1, {0, 0, direct->height[k], direct->width[k]}, k);
  EXPECT_TRUE(imagetest::SamePixels(pooled.get(), direct.get()));
}

TEST(MipLevels, Vector16TakesATwoByTwoBox) {
  TiledImagePtr image = MakeTiledImage(4, 2, Vector16);
  const int16_t a[3] = {100, -7, 400}, b[3] = {-300, 3, 40}, c[3] = {32767, 32767, 32767};
  WriteTexelVector16(0, 0, image.get(), 0, a);
  WriteTexelVector16(1, 0, image.get(), 0, b);
  WriteTexelVector16(0, 1, image.get(), 0, a);
  WriteTexelVector16(1, 1, image.get(), 0, a);
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x) WriteTexelVector16(x, y, image.get(), 0, c);
  BuildMipLevels(image.get());
  int16_t v[3];
  ReadTexelVector16(0, 0, image.get(), 1, v);
  EXPECT_EQ(v[0], (3 * 100 - 300) / 2);
  EXPECT_EQ(v[1], (3 * -7 + 3) / 2);  // -9: toward zero
  EXPECT_EQ(v[2], (3 * 400 + 40) / 4);
  ReadTexelVector16(1, 0, image.get(), 1, v);
  EXPECT_EQ(v[0], 32767);  // 4 x 32767 / 2, clamped
  EXPECT_EQ(v[2], 32767);
}

TEST(MipLevels, SmoothBuilderKeepsAUniformImage) {
  TiledImagePtr image = MakeTiledImage(40, 24, RgbaFloat);
  const float value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  imagetest::FillLevel(image.get(), 0, value);
  image->mipFilter = 1;
  BuildMipLevels(image.get());
  for (int32_t k = 1; k <= image->maxLevel; ++k) {
    float px[4];
    for (int32_t y = 0; y < image->height[k]; ++y)
      for (int32_t x = 0; x < image->width[k]; ++x) {
        ReadPixel(x, y, image.get(), k, px);
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(px[c], value[c], 1e-5f) << k;
      }
  }
}

}  // namespace
