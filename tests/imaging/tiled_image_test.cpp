/*
 * Exercises the tiled image from its layout to its display. Layout computes the level chain, tile
 * indices and byte counts without allocating; Init and Create then take the memory, and must give
 * all of it back when they fail. With storage in place, the tests go through clamped reads,
 * dropped writes, pixel scaling, conversion to gray and copying. The last ones turn an image into
 * a bitmap and hand it to a drawing callback. Allocation is observed through a counting allocator
 * that is active while its scoped object lives.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image_test_support.h"
#include "imaging/MipBuild.h"
#include "imaging/TiledImage.h"
#include "support/tiled_image_ptr.h"

namespace {

using imagetest::ScopedCountingAllocator;

using testsupport::TiledImagePtr;
using testsupport::MakeTiledImage;

TEST(TiledImageGeometry, LevelChainsStepByHalfAndEvenUp) {
  struct Case {
    int32_t w, h;
    std::vector<std::pair<int32_t, int32_t>> levels;
  };
  // A side is halved rounding up, then raised to the next even number unless it is 1: 250 gives
  // 125 and so 126, and 5 gives 3 and so 4. A side that reaches 1 stays there until the other one
  // does too.
  const Case cases[] = {
      {1000, 300, {{1000, 300}, {500, 150}, {250, 76}, {126, 38}, {64, 20}, {32, 10},
                   {16, 6}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}},
      {7, 1, {{7, 1}, {4, 1}, {2, 1}, {1, 1}}},
      {5, 3, {{5, 3}, {4, 2}, {2, 1}, {1, 1}}},
      {1, 1, {{1, 1}}},
  };
  for (const Case& c : cases) {
    TiledImage image = {};
    // Layout alone gives the image no tiles, so these local images need no freeing.
    ASSERT_TRUE(LayoutTiledImage(&image, c.w, c.h, Rgba8, EdgeClamp));
    ASSERT_EQ(image.maxLevel, int32_t(c.levels.size()) - 1) << c.w << " x " << c.h;
    for (size_t k = 0; k < c.levels.size(); ++k) {
      EXPECT_EQ(image.width[k], c.levels[k].first) << c.w << " x " << c.h << " level " << k;
      EXPECT_EQ(image.height[k], c.levels[k].second) << c.w << " x " << c.h << " level " << k;
    }
  }
  TiledImage image = {};
  ASSERT_TRUE(LayoutTiledImage(&image, 1000, 300, Rgba8, EdgeClamp));
  EXPECT_EQ(image.coarseLevel, 7);
  EXPECT_FLOAT_EQ(image.scaleU[3], 125.0f);   // 1000 / 8
  // Level 3 is stored 126 wide, but the true width is 1000 / 8 = 125. The ratio is the part of the
  // level that the image really covers.
  EXPECT_FLOAT_EQ(image.coverU[3], 125.0f / 126.0f);
  EXPECT_FLOAT_EQ(image.invHeight[2], 1.0f / 76.0f);
}

TEST(TiledImageGeometry, SizesBelowOneAndReservedFormatsFail) {
  TiledImage image = {};
  EXPECT_FALSE(InitTiledImage(&image, 0, 10, Rgba8, EdgeClamp));
  EXPECT_FALSE(InitTiledImage(&image, 10, -1, Rgba8, EdgeClamp));
  // A reserved format is refused even when the size is valid, and the image must be left without a
  // tile table.
  EXPECT_FALSE(InitTiledImage(&image, 10, 10, PixelFormatReserved6, EdgeClamp));
  EXPECT_EQ(image.tiles, nullptr);
  EXPECT_EQ(CreateTiledImage(nullptr, 0, 0, Rgba8), nullptr);
}

TEST(TiledImageGeometry, HugeImageCountsBytesInSixtyFourBits) {
  TiledImage image = {};
  ASSERT_TRUE(LayoutTiledImage(&image, 30000, 20000, Rgba8, EdgeClamp));
  int64_t bytes = 0, tiles = 0;
  for (int k = 0; k <= image.maxLevel; ++k) {
    bytes += int64_t(image.width[k]) * image.height[k] * 4;
    // Tiles are 512 on a side and partial ones count in full, so both divisions round up. The cast
    // keeps the product in 64 bits, as with the bytes above.
    tiles += int64_t((image.width[k] + 511) / 512) * ((image.height[k] + 511) / 512);
  }
  // Level 0 alone takes 30000 x 20000 x 4 = 2.4 billion bytes, more than a signed 32-bit count can
  // hold.
  EXPECT_GT(bytes, int64_t(INT32_MAX));
  EXPECT_EQ(image.totalBytes, bytes);
  EXPECT_EQ(image.tileCount, tiles);
  EXPECT_EQ(image.tilesAcross[0], 59);
  // Tile indices run on from level to level, so level 1 starts right after the 59 x 40 = 2360
  // tiles of level 0.
  EXPECT_EQ(image.firstTile[1], 59 * 40);
  EXPECT_EQ(image.lastTile[image.maxLevel], tiles - 1);
  EXPECT_EQ(image.maxLevel, 15);

  // Allocating it with an allocator that has nothing to give fails cleanly.
  ScopedCountingAllocator none(0);
  EXPECT_FALSE(InitTiledImage(&image, 30000, 20000, Rgba8, EdgeClamp));
  EXPECT_EQ(image.tiles, nullptr);
  // The layout above had set tileCount, so a failed Init has to reset it; a stale count beside a
  // null table would mislead later loops.
  EXPECT_EQ(image.tileCount, 0);
}

TEST(TiledImageAllocation, FailureHalfWayFreesEverythingTaken) {
  // 1100 x 600 has 3 x 2 level-0 tiles plus one per coarser level.
  for (int64_t budget : {0, 1, 2, 4, 7}) {
    // The budget is the number of allocations that may succeed. Level 0 alone needs six tiles
    // besides the record and the table, so even 7 runs out partway.
    ScopedCountingAllocator allocator(budget);
    EXPECT_EQ(CreateTiledImage(nullptr, 1100, 600, Rgba8), nullptr) << budget;
    EXPECT_EQ(allocator.Live(), 0) << budget;

    TiledImage embedded = {};
    // CreateTiledImage has used up the budget, so it is refilled before the embedded image is
    // tried. That one needs no record of its own and thus fails at a different point.
    imagetest::CountingAllocator::budget = budget;
    EXPECT_FALSE(InitTiledImage(&embedded, 1100, 600, Rgba8, EdgeClamp));
    EXPECT_EQ(embedded.tiles, nullptr);
    EXPECT_EQ(embedded.tileCount, 0);
    EXPECT_EQ(allocator.Live(), 0) << budget;
  }
  // A budget of -1 lets all allocations through, and Live then counts what the image holds.
  ScopedCountingAllocator enough(-1);
  TiledImagePtr image = MakeTiledImage(1100, 600, Rgba8);
  ASSERT_TRUE(image);
  EXPECT_EQ(enough.Live(), 1 + 1 + image->tileCount);  // record, table, tiles
  // The image is released while the allocator is still in scope, so that the count can be seen to
  // return to zero.
  image.reset();
  EXPECT_EQ(enough.Live(), 0);
}

TEST(TiledImageAccess, SecondTileOfA513WideImageHoldsFullRows) {
  TiledImagePtr image = MakeTiledImage(513, 512, Rgba8);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->tilesAcross[0], 2);
  EXPECT_EQ(image->lastTile[0] - image->firstTile[0], 1);
  const TileRecord& second = image->tiles[1];
  EXPECT_EQ(second.left, 512);
  EXPECT_EQ(second.rows, 512);
  // The second tile covers a single image column but is stored at the full width of 512, so its
  // size does not shrink with the image.
  EXPECT_EQ(TileBytes(image.get(), second), 512 * 512 * 4);

  WriteTexelWord(512, 100, image.get(), 0, 0x11223344u);
  // Column 600 is inside the tile's storage but outside the image; the read clamps to column 512
  // instead of returning the padding.
  EXPECT_EQ(ReadTexelWord(600, 100, image.get(), 0), 0x11223344u);
  EXPECT_EQ(ReadTexelWord(512, 100, image.get(), 0), 0x11223344u);
  EXPECT_EQ(ReadTexelWord(511, 100, image.get(), 0), 0u);
  // The element lives in the second tile at row 100, column 0.
  EXPECT_EQ(static_cast<uint32_t*>(second.pixels)[100 * 512], 0x11223344u);
}

TEST(TiledImageAccess, ReadsClampWritesOutsideAreDropped) {
  TiledImagePtr image = MakeTiledImage(4, 3, Rgba8);
  ASSERT_TRUE(image);
  // The values 10y + x + 1 are all different and nonzero, so a stray write or a wrongly clamped
  // read shows up.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) WriteTexelWord(x, y, image.get(), 0, uint32_t(10 * y + x + 1));
  std::vector<uint32_t> before;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) before.push_back(ReadTexelWord(x, y, image.get(), 0));

  const float white[4] = {1, 1, 1, 1};
  // The points miss on each side in turn, then on both axes. The last x is so large that a 32-bit
  // byte offset computed from it would overflow.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {-5, -5}, {1 << 30, 1}}) {
    WritePixel(x, y, image.get(), 0, white);
    WriteTexelWord(x, y, image.get(), 0, 0xFFFFFFFFu);
  }
  std::vector<uint32_t> after;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) after.push_back(ReadTexelWord(x, y, image.get(), 0));
  EXPECT_EQ(before, after);

  EXPECT_EQ(ReadTexelWord(-1, 1, image.get(), 0), ReadTexelWord(0, 1, image.get(), 0));
  // Both axes clamp independently: x = 9 becomes 3 and y = -4 becomes 0.
  EXPECT_EQ(ReadTexelWord(9, -4, image.get(), 0), ReadTexelWord(3, 0, image.get(), 0));
  EXPECT_EQ(ReadTexelWord(2, 99, image.get(), 0), ReadTexelWord(2, 2, image.get(), 0));

  // Null images and images without tiles read 0 and ignore writes.
  float px[4] = {9, 9, 9, 9};
  // The array starts at 9, so a 0 proves that the read fills its output even without an image.
  ReadPixel(0, 0, nullptr, 0, px);
  EXPECT_EQ(px[0], 0.0f);
  WritePixel(0, 0, nullptr, 0, white);
  TiledImage empty = {};
  EXPECT_EQ(ReadTexelWord(0, 0, &empty, 0), 0u);
  FreeTiles(&empty);
  DestroyTiledImage(nullptr);
}

TEST(TiledImagePixels, Rgba8WriteTruncatesAndReadScales) {
  TiledImagePtr image = MakeTiledImage(2, 2, Rgba8);
  ASSERT_TRUE(image);
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  WritePixel(1, 1, image.get(), 0, colour);
  // 0.5 x 255 = 127.5 is cut to 127, or 7F. Red sits in the lowest byte and alpha in the highest.
  EXPECT_EQ(ReadTexelWord(1, 1, image.get(), 0), 0xFF7F00FFu);
  uint8_t c[4];
  ReadTexelRgba8(1, 1, image.get(), 0, c);
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 127);
  EXPECT_EQ(c[3], 255);
  float px[4];
  ReadPixel(1, 1, image.get(), 0, px);
  EXPECT_FLOAT_EQ(px[1], 127.0f / 255.0f);

  // Every 8-bit value survives a read and write unchanged.
  for (int v = 0; v < 256; ++v) {
    // Because writing truncates, v / 255 x 255 must not land just below v, or a copy through
    // floats would darken the image by one step.
    WriteTexelRgba8(0, 0, image.get(), 0, uint8_t(v), uint8_t(255 - v), uint8_t(v), uint8_t(v));
    ReadPixel(0, 0, image.get(), 0, px);
    WritePixel(0, 1, image.get(), 0, px);
    ASSERT_EQ(ReadTexelWord(0, 1, image.get(), 0), ReadTexelWord(0, 0, image.get(), 0)) << v;
  }

  TiledImagePtr deep = MakeTiledImage(1, 1, Rgba16);
  const float half[4] = {0.5f, 0.25f, 1.0f, 0.999f};
  WritePixel(0, 0, deep.get(), 0, half);
  uint16_t v[4];
  ReadTexelRgba16(0, 0, deep.get(), 0, v);
  // Full scale for 16-bit formats is 32768, not 65535, so 0.5 becomes exactly 16384.
  EXPECT_EQ(v[0], 16384);
  EXPECT_EQ(v[1], 8192);
  EXPECT_EQ(v[2], 32768);
  EXPECT_EQ(v[3], 32735);  // trunc(0.999 x 32768)

  // Gray formats read as (g, g, g, 1); WritePixel ignores them.
  TiledImagePtr gray = MakeTiledImage(1, 1, Gray16);
  WriteTexel16(0, 0, gray.get(), 0, 8192);
  WritePixel(0, 0, gray.get(), 0, colour);
  ReadPixel(0, 0, gray.get(), 0, px);
  EXPECT_FLOAT_EQ(px[0], 0.25f);
  EXPECT_FLOAT_EQ(px[2], 0.25f);
  EXPECT_FLOAT_EQ(px[3], 1.0f);
}

TEST(TiledImageConvert, ToGrayStoresTruncatedLuminance) {
  TiledImagePtr deep = MakeTiledImage(3, 2, Rgba16);
  // As fractions a is (1, 0.5, 0, 1), so its luminance is 0.3 + 0.59 x 0.5 = 0.595; alpha plays no
  // part.
  const uint16_t a[4] = {32768, 16384, 0, 32768}, b[4] = {1000, 20000, 30000, 0};
  WriteTexelRgba16(0, 0, deep.get(), 0, a);
  WriteTexelRgba16(1, 0, deep.get(), 0, b);

  TiledImagePtr gray8 = MakeTiledImage(2, 3, Gray8);  // overlap is 2 x 2
  ConvertLevel(deep.get(), gray8.get(), 0, 0);
  EXPECT_EQ(ReadTexel8(0, 0, gray8.get(), 0), 151);  // 255 x 0.595 = 151.7
  const float lb = 0.3f * (1000 / 32768.0f) + 0.59f * (20000 / 32768.0f) + 0.11f * (30000 / 32768.0f);
  EXPECT_EQ(ReadTexel8(1, 0, gray8.get(), 0), int(lb * 255.0f));  // 0.46998 -> 119
  EXPECT_EQ(ReadTexel8(1, 0, gray8.get(), 0), 119);
  EXPECT_EQ(ReadTexel8(0, 2, gray8.get(), 0), 0);  // outside the overlap

  TiledImagePtr grayFloat = MakeTiledImage(3, 2, GrayFloat);
  ConvertLevel(deep.get(), grayFloat.get(), 0, 0);
  EXPECT_NEAR(ReadTexelFloat(0, 0, grayFloat.get(), 0), 0.595f, 1e-6f);

  TiledImagePtr gray16 = MakeTiledImage(3, 2, Gray16);
  ConvertLevel(grayFloat.get(), gray16.get(), 0, 0);
  // 0.595 x 32768 = 19496.96 is cut to 19496. The source is now the float image, so this covers
  // one gray format to another.
  EXPECT_EQ(ReadTexel16(0, 0, gray16.get(), 0), int(0.3f * 1.0f * 32768 + 0.59f * 0.5f * 32768));

  // One channel to four: (g, g, g, 1).
  TiledImagePtr colour = MakeTiledImage(3, 2, Rgba8);
  ConvertLevel(gray8.get(), colour.get(), 0, 0);
  EXPECT_EQ(ReadTexelWord(0, 0, colour.get(), 0), PackRgba8(151, 151, 151, 255));
}

TEST(TiledImageCopy, CopiesResamplesAndRefusesMismatchedTiles) {
  TiledImagePtr source = MakeTiledImage(40, 30, Rgba8);
  imagetest::FillRandom(source.get(), 7);
  TiledImagePtr same = MakeTiledImage(40, 30, Rgba8);
  CopyImage(source.get(), same.get());
  // CopyImage leaves the destination with its levels built, without a separate build call.
  EXPECT_EQ(same->mipState, 2);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(ReadTexelWord(x, y, same.get(), 0), ReadTexelWord(x, y, source.get(), 0));

  // CopyTiles copies every level and mipState between equal geometries only.
  TiledImagePtr copy = MakeTiledImage(40, 30, Rgba8);
  CopyTiles(same.get(), copy.get());
  EXPECT_TRUE(imagetest::SamePixels(same.get(), copy.get()));
  EXPECT_EQ(copy->mipState, 2);
  // One extra row is enough to make the geometries differ, and the refused copy must leave both
  // pixels and mipState as they were.
  TiledImagePtr other = MakeTiledImage(40, 31, Rgba8);
  CopyTiles(same.get(), other.get());
  EXPECT_EQ(ReadTexelWord(5, 5, other.get(), 0), 0u);
  EXPECT_EQ(other->mipState, 0);

  // A uniform image resampled to another size stays exactly uniform.
  const uint32_t value = PackRgba8(200, 100, 50, 255);
  imagetest::FillLevel(source.get(), 0, &value);
  // Refilling level 0 puts the coarser levels out of step, so they are rebuilt before a copy that
  // shrinks the image to about a third.
  BuildMipLevels(source.get());
  TiledImagePtr smaller = MakeTiledImage(13, 9, Rgba8);
  CopyImage(source.get(), smaller.get());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_EQ(ReadTexelWord(x, y, smaller.get(), 0), value);
  EXPECT_EQ(ReadTexelWord(0, 0, smaller.get(), smaller->maxLevel), value);
}

TEST(TiledImageDisplay, BgraFillAndBitmapKeepByteOrderAndPadding) {
  TiledImagePtr image = MakeTiledImage(5, 2, Rgba8);
  std::vector<uint8_t> bgra(5 * 2 * 4);
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t(i * 7);
  FillFromBgra(bgra.data(), image.get());
  EXPECT_EQ(image->mipState, 2);
  // Pixel (1, 1) starts at byte (1 x 5 + 1) x 4 = 24. Blue and red change places, and alpha
  // becomes 255 whatever the fourth source byte holds.
  EXPECT_EQ(ReadTexelWord(1, 1, image.get(), 0),
            PackRgba8(bgra[24 + 2], bgra[24 + 1], bgra[24], 255));

  DisplayBitmap* bitmap = MakeDisplayBitmap(image.get());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->header.size, 40u);
  EXPECT_EQ(bitmap->header.width, 5);
  EXPECT_EQ(bitmap->header.height, -2);  // top-down
  EXPECT_EQ(bitmap->header.bitCount, 24);
  EXPECT_EQ(bitmap->header.xPixelsPerMetre, 10);
  // Five pixels of 3 bytes make 15, padded to a multiple of 4. Row 1 therefore starts at byte 16
  // in the checks below.
  EXPECT_EQ(bitmap->rowBytes, 16);
  // Pixel (1, 1): B, G, R at row 1, column 1.
  EXPECT_EQ(bitmap->bits[16 + 3 + 0], bgra[24]);
  EXPECT_EQ(bitmap->bits[16 + 3 + 1], bgra[25]);
  EXPECT_EQ(bitmap->bits[16 + 3 + 2], bgra[26]);
  // The caller owns the bitmap and has to hand it back through this function.
  FreeDisplayBitmap(bitmap);

  {
    // The inner block ends the empty allocator's scope, so the next image can be allocated
    // normally.
    ScopedCountingAllocator none(0);
    EXPECT_EQ(MakeDisplayBitmap(image.get()), nullptr);
  }
  TiledImagePtr deep = MakeTiledImage(2, 2, Rgba16);
  EXPECT_EQ(MakeDisplayBitmap(deep.get()), nullptr);
}

// Records what the drawing callback receives. The members are static because the callback is a
// plain function without an object, so a test must reset calls before it draws.
struct DrawCapture {
  static inline int calls = 0;
  static inline int32_t x = 0, y = 0, width = 0, height = 0;
  static inline uint8_t firstBlue = 0;
  static void Draw(void*, const DisplayBitmap& b, int32_t px, int32_t py) {
    ++calls;
    x = px;
    y = py;
    width = b.header.width;
    // The bitmap's height is negative for top-down rows, so the sign is turned to get the number
    // of rows.
    height = -b.header.height;
    firstBlue = b.bits[0];
  }
};

TEST(TiledImageDisplay, DrawScaledResamplesToTheRectangle) {
  TiledImagePtr image = MakeTiledImage(64, 48, Rgba8);
  const uint32_t value = PackRgba8(10, 20, 30, 255);
  imagetest::FillLevel(image.get(), 0, &value);
  BuildMipLevels(image.get());
  DrawCapture::calls = 0;
  // The rectangle is top, left, bottom, right: the width is 23 - 7 = 16, the height 17 - 5 = 12,
  // and the drawing position is x = 7, y = 5.
  EXPECT_TRUE(DrawImageScaled(nullptr, image.get(), {5, 7, 17, 23}, DrawCapture::Draw));
  EXPECT_EQ(DrawCapture::calls, 1);
  EXPECT_EQ(DrawCapture::x, 7);
  EXPECT_EQ(DrawCapture::y, 5);
  EXPECT_EQ(DrawCapture::width, 16);
  EXPECT_EQ(DrawCapture::height, 12);
  // Bitmap bytes start with blue, so the first one is the third argument of PackRgba8, unchanged
  // by the resampling of a uniform image.
  EXPECT_EQ(DrawCapture::firstBlue, 30);
}

}  // namespace
