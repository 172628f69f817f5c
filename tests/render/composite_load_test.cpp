// Loading the host image into the source image, tile by tile.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/HostServices.h"
#include "imaging/HostPixels.h"
#include "imaging/TiledImage.h"
#include "render/HostBuffers.h"
#include "render/JobRunner.h"
#include "support/in_process_host.h"

namespace {

using testsupport::InProcessHost;
using testsupport::PixelAt;
using testsupport::SetPixel;
using testsupport::TestState;

// A 600 x 70 host image: two tiles across, the second one 88 columns of
// image and 424 columns the host fills by replicating the edge.
class LoadHostTest : public testing::Test {
 protected:
  // The host's depth and the image's format are given separately, so that a test can also pair two
  // that do not fit each other.
  void Make(int32_t planes, int16_t mode, int32_t depth, PixelFormat format) {
    host_ = std::make_unique<InProcessHost>(600, 70, planes, mode, depth);
    image_ = CreateTiledImage(state_.globals.get(), 600, 70, format);
    ASSERT_NE(image_, nullptr);
  }
  void TearDown() override { DestroyTiledImage(image_); }
  // Comes after a test has stored its host pixels and before the load, which takes no host
  // argument and works with whatever is installed here.
  void Install() { host_->Install(state_.params.get(), state_.globals.get(), &state_.result); }

  TestState state_;
  std::unique_ptr<InProcessHost> host_;
  TiledImage* image_ = nullptr;
};

TEST_F(LoadHostTest, EightBitColourIsPackedWithEdgesReplicated) {
  Make(3, plugInModeRGBColor, 8, Rgba8);
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 600; ++x) {
      // Red alone repeats every 256 columns. Blue holds the column's high bits, so the two
      // together tell all 600 columns apart.
      SetPixel<uint8_t>(host_->image, x, y, 0, uint8_t(x));
      SetPixel<uint8_t>(host_->image, x, y, 1, uint8_t(y));
      SetPixel<uint8_t>(host_->image, x, y, 2, uint8_t(x >> 8));
    }
  Install();
  state_.params->previewScale = 3;  // the load asks at full size all the same
  state_.params->panX = 40;
  // A marker in the order top, left, bottom, right. The load has to ask for rectangles of its own,
  // so finding this one afterwards shows that it was put back.
  SetInRect({1, 2, 3, 4});
  LoadHostImage(*image_);
  EXPECT_EQ(state_.result, 0);
  EXPECT_EQ(image_->mipState, 1);
  // 600 columns need two tiles of 512 and 70 rows need one tile row, so the host advances once per
  // tile.
  EXPECT_EQ(host_->Advances(), 2);
  EXPECT_EQ(host_->FullTileRequests(), 2);

  // Looks in the first tile row only, which is enough for 70 rows. Column 599 is in tile 599 >> 9
  // = 1, at column 599 & 511 = 87 of it.
  auto word = [&](int32_t x, int32_t y) {
    const TileRecord& t = image_->tiles[x >> 9];
    return static_cast<const uint32_t*>(t.pixels)[y * 512 + (x & 511)];
  };
  EXPECT_EQ(word(0, 0), 0x000000FFu);
  // Red is the top byte, followed by green, blue and alpha. Here they are 300 & 255 = 44, then 20,
  // then 300 >> 8 = 1, and a full 255 because the host has no transparency plane.
  EXPECT_EQ(word(300, 20), uint32_t(300 & 255) << 24 | 20u << 16 | 1u << 8 | 255u);
  EXPECT_EQ(word(599, 69), uint32_t(599 & 255) << 24 | 69u << 16 | 2u << 8 | 255u);
  // Beyond the image the tile holds the replicated last column.
  EXPECT_EQ(word(1023, 69), word(599, 69));
  EXPECT_EQ(word(700, 5), word(599, 5));

  // The view settings and request rectangles are put back.
  EXPECT_EQ(state_.params->previewScale, 3);
  EXPECT_EQ(state_.params->panX, 40);
  IRect in = GetInRect();
  EXPECT_EQ(in.top, 1);
  EXPECT_EQ(in.right, 4);
}

// The tiles' rows are copied in bands on the pool's threads: whatever the
// processor count and however a tile's rows divide into bands (a last tile
// row of 76 rows), every pixel is the host's.
TEST(LoadHostBands, EveryPixelIsTheHostsForAnyProcessorCount) {
  for (int32_t processors : {1, 3, 16}) {
    SCOPED_TRACE(processors);
    TestState state;
    InProcessHost host(600, 1100, 3, plugInModeRGBColor, 8);
    for (int32_t y = 0; y < 1100; ++y)
      for (int32_t x = 0; x < 600; ++x)
        for (int32_t c = 0; c < 3; ++c)
          SetPixel<uint8_t>(host.image, x, y, c, uint8_t(x * 7 + y * 3 + c * 85));
    TiledImage* image = CreateTiledImage(state.globals.get(), 600, 1100, Rgba8);
    ASSERT_NE(image, nullptr);
    host.Install(state.params.get(), state.globals.get(), &state.result);
    SetBatchProcessorLimit(processors);
    LoadHostImage(*image);
    // Set back before the checks, because a failing ASSERT below leaves the test at once and would
    // skip it there.
    SetBatchProcessorLimit(0);
    EXPECT_EQ(state.result, 0);
    // Two tiles across and three down (512 + 512 + 76 rows) make six requests, whatever the
    // processor count.
    EXPECT_EQ(host.Advances(), 6);
    for (int32_t y = 0; y < 1100; ++y)
      for (int32_t x = 0; x < 600; ++x) {
        // The same pattern as stored above, wrapped to 8 bits per channel. At (10, 20) red is 70 +
        // 60 = 130, green 215 and blue 300 - 256 = 44. A row copied one place off would differ by
        // 3 in each channel.
        const uint32_t want = uint32_t(uint8_t(x * 7 + y * 3)) << 24 |
                              uint32_t(uint8_t(x * 7 + y * 3 + 85)) << 16 |
                              uint32_t(uint8_t(x * 7 + y * 3 + 170)) << 8 | 255u;
        // ASSERT rather than EXPECT, so that a misplaced band reports its first wrong pixel and
        // not thousands of them.
        ASSERT_EQ(ReadTexelWord(x, y, image, 0), want) << x << "," << y;
      }
    DestroyTiledImage(image);
  }
}

TEST_F(LoadHostTest, SixteenBitGrayWithTransparencyFillsFourComponents) {
  Make(2, plugInModeGray16, 16, Rgba16);
  host_->WithTransparency(1);
  // Column 520 lies in the second tile, at column 520 - 512 = 8.
  SetPixel<uint16_t>(host_->image, 520, 10, 0, 16384);
  SetPixel<uint16_t>(host_->image, 520, 10, 1, 8192);
  Install();
  LoadHostImage(*image_);
  // Each texel is four 16-bit components, hence the factor 4 after the row and column are
  // combined. The gray value must fill the first three, and the transparency plane the fourth.
  const uint16_t* p = static_cast<const uint16_t*>(image_->tiles[1].pixels) + (10 * 512 + 8) * 4;
  EXPECT_EQ(p[0], 16384);
  EXPECT_EQ(p[1], 16384);
  EXPECT_EQ(p[2], 16384);
  EXPECT_EQ(p[3], 8192);
  float px[4];
  ReadPixel(520, 10, image_, 0, px);
  // Full scale is 32768, so 16384 and 8192 read back as exactly 0.5 and 0.25 and can be compared
  // without a tolerance.
  EXPECT_EQ(px[0], 0.5f);
  EXPECT_EQ(px[3], 0.25f);
}

TEST_F(LoadHostTest, FloatHostsGiveFullAlphaWithoutTransparency) {
  Make(3, plugInModeRGB96, 32, RgbaFloat);
  SetPixel<float>(host_->image, 5, 6, 0, 2.5f);  // no scaling, no clamping
  SetPixel<float>(host_->image, 5, 6, 2, 0.125f);
  Install();
  LoadHostImage(*image_);
  const float* p = static_cast<const float*>(image_->tiles[0].pixels) + (6 * 512 + 5) * 4;
  EXPECT_EQ(p[0], 2.5f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.125f);
  EXPECT_EQ(p[3], 1.0f);
}

TEST_F(LoadHostTest, MismatchedFormatCopiesNothing) {
  Make(3, plugInModeRGB48, 16, Rgba8);
  SetPixel<uint16_t>(host_->image, 1, 1, 0, 32768);
  Install();
  // Tile 0 is requested by hand, because LoadHostTile() is called directly here, without
  // LoadHostImage() to advance the host for it.
  RequestHostRect({0, 0, 70, 512});
  ASSERT_EQ(AdvanceHostState(), noErr);
  LoadHostTile(*image_, 0);
  const uint32_t* p = static_cast<const uint32_t*>(image_->tiles[0].pixels);
  // A copied pixel would carry alpha 255 in its low byte even where the host is black, so zero
  // words show that nothing was written anywhere in the tile's 70 rows.
  for (int32_t i = 0; i < 70 * 512; ++i) ASSERT_EQ(p[i], 0u) << i;
}

TEST_F(LoadHostTest, HostErrorStopsTheLoadAndRestoresTheView) {
  Make(3, plugInModeRGBColor, 8, Rgba8);
  Install();
  // The first tile's advance succeeds and the second one fails. The failing call is counted too,
  // which is why two advances are expected below.
  host_->FailAdvancesFrom(2, -30);
  // Set beforehand so that the check for 0 below shows the load clearing it on the error path as
  // well.
  state_.globals->loadingFullTiles = 1;
  state_.params->previewScale = 2;
  LoadHostImage(*image_);
  EXPECT_EQ(state_.result, -30);
  EXPECT_EQ(state_.globals->internalError, kLoadHostImageError);
  EXPECT_EQ(state_.globals->loadingFullTiles, 0);
  EXPECT_EQ(host_->Advances(), 2);
  // Stays 0 after a failed load, where a complete one leaves 1.
  EXPECT_EQ(image_->mipState, 0);
  EXPECT_EQ(state_.params->previewScale, 2);
}

// Touching the pages before a load writes every page of every tile, mip
// levels included, without changing a byte: an image that holds pixels
// already (every byte random here, the page's first bytes too) keeps them,
// whatever the format and however the tiles spread over the processors.
TEST(TouchImagePages, KeepsEveryByteOfEveryTile) {
  const struct {
    PixelFormat format;
    int32_t processors;
  } cases[] = {{Rgba8, 1}, {Rgba8, 16}, {Rgba16, 3}, {RgbaFloat, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << ", " << c.processors
                                    << " processors");
    TiledImage* image = CreateTiledImage(nullptr, 1100, 700, c.format);
    ASSERT_NE(image, nullptr);
    ASSERT_GT(image->maxLevel, 0);
    std::mt19937 rng(uint32_t(c.format) * 31u + uint32_t(c.processors));
    std::vector<std::vector<uint8_t>> before(size_t(image->tileCount));
    for (int32_t t = 0; t < image->tileCount; ++t) {
      const TileRecord& tile = image->tiles[t];
      ASSERT_NE(tile.pixels, nullptr);
      auto* bytes = static_cast<uint8_t*>(tile.pixels);
      const int64_t size = TileBytes(image, tile);
      for (int64_t i = 0; i < size; ++i) bytes[i] = uint8_t(rng() | 1u);  // never zero
      before[size_t(t)].assign(bytes, bytes + size);
    }
    SetBatchProcessorLimit(c.processors);
    TouchImagePages(*image);
    SetBatchProcessorLimit(0);
    for (int32_t t = 0; t < image->tileCount; ++t) {
      const TileRecord& tile = image->tiles[t];
      ASSERT_EQ(std::memcmp(tile.pixels, before[size_t(t)].data(), before[size_t(t)].size()), 0)
          << "tile " << t;
    }
    DestroyTiledImage(image);
  }
}

}  // namespace
