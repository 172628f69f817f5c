// The byte layout of the layered documents at 8, 16 and 32 bits, written
// from images the tests fill directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "imaging/TiledImage.h"
#include "output/PsdSections.h"
#include "output/psd_test_reader.h"

using psdtest::BigU16;
using psdtest::BigU32;

namespace {

// Owns the tiles of one test image, so that they are freed even when a failed ASSERT leaves the
// test early. The constructor uses EXPECT because the ASSERT macros return from the function,
// which a constructor does not allow.
struct ImageHolder {
  TiledImage image{};
  ImageHolder(int32_t w, int32_t h, PixelFormat format) {
    EXPECT_TRUE(InitTiledImage(&image, w, h, format, EdgeClamp));
  }
  ~ImageHolder() { FreeTiles(&image); }
};

// The tests vary only the size and the bytes per channel (1, 2 or 4); the other options stay
// fixed, so that differences in layout come from the depth.
PsdOptions Options(int32_t w, int32_t h, int32_t bytesPerChannel) {
  return PsdOptions{4, 1, w, h, 6, bytesPerChannel};
}

// The process id keeps test processes that run at the same time from writing to one another's
// files.
std::string TempPath(const char* name) {
  return testing::TempDir() + "nuvra_psd_" + std::to_string(getpid()) + "_" + name;
}

// Writes a whole document into a file and reads it back.
psdtest::Document WriteAndParse(const PsdOptions& o, TiledImage& image, const char* name,
                                const PsdMetadata& meta = {}) {
  const std::string path = TempPath(name);
  PsdFile file;
  EXPECT_TRUE(OpenPsdFile(path.c_str(), file));
  PsdLayerSource source{&image, nullptr, nullptr};
  EXPECT_EQ(WritePsdDocument(file, o, meta, source), 0);
  // The file is finished before it is read back, so that the parser gets the whole document.
  EXPECT_EQ(FinishPsdFile(file), 0);
  psdtest::Document d = psdtest::ParsePsd(psdtest::ReadBytes(path));
  // Removed before the parse result is checked, so a document that does not parse leaves no file
  // behind. It is still returned, which is why callers assert d.ok before they index into it.
  std::remove(path.c_str());
  EXPECT_TRUE(d.ok) << d.error;
  return d;
}

}  // namespace

TEST(PsdSections, EightBitDocumentOfOneHundredByFifty) {
  ImageHolder h(100, 50, Rgba8);
  // Each channel follows a different rule, so swapped channels or swapped axes would show. The
  // largest sum, 99 + 49 = 148, still fits in a byte.
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x)
      WriteTexelRgba8(x, y, &h.image, 0, uint8_t(x), uint8_t(y), uint8_t(x + y), 255);
  const psdtest::Document d = WriteAndParse(Options(100, 50, 1), h.image, "eight.psd");
  ASSERT_TRUE(d.ok);
  // This counts the planes of the composite, which has no alpha at this depth; the layer below has
  // four channels.
  EXPECT_EQ(d.channels, 3);
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(d.mode, 3);
  EXPECT_EQ(d.width, 100u);
  EXPECT_EQ(d.height, 50u);
  EXPECT_TRUE(d.colourMode.empty());
  EXPECT_TRUE(d.globalBlocks.empty());
  // L + 4: the layer info block with its length field, then the empty global mask.
  EXPECT_EQ(d.layerAndMaskLength, d.classicLayerInfoLength + 4 + 4);
  // Two bytes of layer count, one layer record of 114 bytes (58 fixed and 56 of extra data), and
  // four channels of 2 + 100 * 50 bytes: 20124 in all.
  EXPECT_EQ(d.classicLayerInfoLength, 2u + 114u + 4u * 5002u);

  ASSERT_EQ(d.layers.size(), 1u);
  const psdtest::Layer& l = d.layers[0];
  EXPECT_EQ(l.top, 0);
  EXPECT_EQ(l.left, 0);
  EXPECT_EQ(l.bottom, 50);
  EXPECT_EQ(l.right, 100);
  EXPECT_EQ(l.blendMode, "norm");
  EXPECT_EQ(l.opacity, 255);
  EXPECT_EQ(l.flags, 40);
  EXPECT_EQ(l.extraLength, 56u);
  EXPECT_EQ(l.name, "layer 1");
  ASSERT_EQ(l.channels.size(), 4u);
  // Alpha comes first under the id -1, so colour k of the layer is found at channels[k + 1].
  const int16_t ids[4] = {-1, 0, 1, 2};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(l.channels[k].id, ids[k]);
    // The length includes the two-byte compression code in front of the 5000 samples.
    EXPECT_EQ(l.channels[k].length, 5002u);
    EXPECT_EQ(l.channels[k].compression, 0);
    ASSERT_EQ(l.channels[k].data.size(), 5000u);
  }
  // Alpha, red, green, blue at (37, 21).
  const size_t i = 21 * 100 + 37;
  // The index is 21 * 100 + 37 = 2137; the blue sample is 37 + 21 = 58.
  EXPECT_EQ(l.channels[0].data[i], 255);
  EXPECT_EQ(l.channels[1].data[i], 37);
  EXPECT_EQ(l.channels[2].data[i], 21);
  EXPECT_EQ(l.channels[3].data[i], 58);

  EXPECT_EQ(d.mergedCompression, 0);
  // The composite is planar: red, green and blue follow one another, 5000 bytes each, with no
  // alpha plane.
  ASSERT_EQ(d.merged.size(), 3u * 5000u);
  EXPECT_EQ(d.merged[i], 37);
  EXPECT_EQ(d.merged[5000 + i], 21);
  EXPECT_EQ(d.merged[10000 + i], 58);
}

TEST(PsdSections, TransparentPixelsShowTheCheckerboardInTheComposite) {
  // The size of 24 by 16 gives three squares across and two down. A square is 8 pixels wide and is
  // grey when (x ^ y) & 8 is not zero.
  ImageHolder h(24, 16, Rgba8);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x) WriteTexelRgba8(x, y, &h.image, 0, 10, 20, 30, 0);
  WriteTexelRgba8(3, 3, &h.image, 0, 10, 20, 30, 255);   // opaque: keeps its colour
  WriteTexelRgba8(9, 2, &h.image, 0, 100, 20, 30, 128);  // half over the grey square
  const psdtest::Document d = WriteAndParse(Options(24, 16, 1), h.image, "checker.psd");
  ASSERT_TRUE(d.ok);
  auto red = [&](int x, int y) { return d.merged[size_t(y) * 24 + size_t(x)]; };
  EXPECT_EQ(red(0, 0), 255);   // light square
  EXPECT_EQ(red(8, 0), 204);   // grey square
  EXPECT_EQ(red(8, 8), 255);   // (8 ^ 8) & 8 == 0
  // The last pixel of the grey square: 15 ^ 7 = 8. One step on, 16 ^ 0 = 16 has that bit clear and
  // the light square returns.
  EXPECT_EQ(red(15, 7), 204);
  EXPECT_EQ(red(16, 0), 255);
  EXPECT_EQ(red(3, 3), 10);
  // The green plane starts after 24 * 16 = 384 red bytes.
  EXPECT_EQ(d.merged[384 + 3 * 24 + 3], 20);
  // 9 ^ 2 = 11 has bit 8 set, so the ground is 204. The blend is (12800 + 25908) / 255 = 151, with
  // the remainder dropped.
  EXPECT_EQ(red(9, 2), (100 * 128 + 204 * 127) / 255);
  // The layer keeps the pixels as they are.
  EXPECT_EQ(d.layers[0].channels[1].data[0], 10);
  EXPECT_EQ(d.layers[0].channels[0].data[0], 0);
}

TEST(PsdSections, SixteenBitDocumentKeepsItsLayerInTaggedBlocks) {
  ImageHolder h(20, 10, Rgba16);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      // 32768 is full scale for 16-bit samples, in the colour as well as in the alpha. Green
      // varies with x so that a sample can be traced to its column.
      const uint16_t v[4] = {32768, uint16_t(1000 + x), 0, 32768};
      WriteTexelRgba16(x, y, &h.image, 0, v);
    }
  const uint16_t clear[4] = {500, 500, 500, 0};
  WriteTexelRgba16(0, 0, &h.image, 0, clear);
  // The two clear pixels lie on different squares: (0, 0) on a light one and (8, 0) on a grey one.
  WriteTexelRgba16(8, 0, &h.image, 0, clear);
  const psdtest::Document d = WriteAndParse(Options(20, 10, 2), h.image, "sixteen.psd");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.channels, 4);
  EXPECT_EQ(d.depth, 16);
  EXPECT_TRUE(d.colourMode.empty());
  // The classic layer info stays empty at this depth; the layer is stored in the Lr16 block
  // instead.
  EXPECT_EQ(d.classicLayerInfoLength, 0u);
  EXPECT_EQ(d.GlobalKeys(), (std::vector<std::string>{"Mt16", "Lr16"}));
  const uint32_t L = 4 + d.layerInfoLength;
  // The layer block is padded to a multiple of four, so an L of 1726 would take 1728 bytes. The
  // padding is not part of the block's own length, so it has to be added here.
  EXPECT_EQ(d.layerAndMaskLength, ((L + 3) & ~3u) + 28);
  ASSERT_EQ(d.layers.size(), 1u);
  EXPECT_EQ(d.layers[0].flags, 40);
  for (const psdtest::Channel& ch : d.layers[0].channels) EXPECT_EQ(ch.length, 20u * 10u * 2u + 2u);

  // 32768 is full white (65535); everything else doubles.
  const std::vector<uint8_t>& red = d.layers[0].channels[1].data;
  const std::vector<uint8_t>& green = d.layers[0].channels[2].data;
  // The offset is in bytes: 2 * 5 is the sample of pixel (5, 0), whose green is 1000 + 5, stored
  // as 2010.
  EXPECT_EQ(BigU16(red, 2 * 5), 65535);
  EXPECT_EQ(BigU16(green, 2 * 5), 2 * 1005);
  // Pixel (0, 0) has zero alpha, yet the layer keeps its colour: 500 doubled. The checkerboard
  // goes into the composite alone.
  EXPECT_EQ(BigU16(red, 0), 1000);

  // Four planes: red, green, blue composited, then opaque alpha.
  const size_t plane = 20 * 10 * 2;
  ASSERT_EQ(d.merged.size(), 4 * plane);
  // The light square is 255 * 128 = 32640, not 32768, so it is stored as 65280 and stays below
  // full white.
  EXPECT_EQ(BigU16(d.merged, 0), 2 * 32640);   // transparent on the light square
  EXPECT_EQ(BigU16(d.merged, 16), 2 * 26112);  // transparent on the grey square
  EXPECT_EQ(BigU16(d.merged, 2 * 5), 65535);
  EXPECT_EQ(BigU16(d.merged, plane + 2 * 5), 2 * 1005);
  // The alpha plane is opaque even at the two clear pixels, because the composite already shows
  // the checkerboard there.
  for (size_t i = 3 * plane; i < 4 * plane; i += 2) ASSERT_EQ(BigU16(d.merged, i), 65535) << i;
}

TEST(PsdSections, ThirtyTwoBitDocumentCarriesRawFloatsAndTheHdrBlocks) {
  ImageHolder h(9, 5, RgbaFloat);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      // Values above 1 and below 0 would reveal any clamping. The zero alpha would bring in the
      // checkerboard if this depth were composited like the others.
      const float v[4] = {2.5f + float(x), -0.25f, 0.125f * float(y), 0.0f};
      WriteTexelRgbaFloat(x, y, &h.image, 0, v);
    }
  const psdtest::Document d = WriteAndParse(Options(9, 5, 4), h.image, "float.psd");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.channels, 3);
  EXPECT_EQ(d.depth, 32);
  ASSERT_EQ(d.colourMode.size(), 74u);
  EXPECT_EQ(std::memcmp(d.colourMode.data(), kHdrToningRecord, 74), 0);
  EXPECT_EQ(std::string(d.colourMode.begin(), d.colourMode.begin() + 4), "hdrt");

  const psdtest::Resource* selection = d.FindResource(0x042D);
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->data, (std::vector<uint8_t>{0, 1, 0, 0, 0, 12}));
  const psdtest::Resource* groups = d.FindResource(0x0430);
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups->data, std::vector<uint8_t>{1});

  // The order matters to the lines below, which take the mask block by its index, 2.
  EXPECT_EQ(d.GlobalKeys(), (std::vector<std::string>{"Mt32", "Lr32", "LMsk", "Pat3"}));
  const psdtest::TaggedBlock& mask = d.globalBlocks[2];
  EXPECT_EQ(mask.length, 14u);  // 14 in the length field, 16 bytes in the block
  EXPECT_EQ(std::memcmp(mask.data.data(), kUserMaskBlock, 14), 0);
  const uint32_t L = 4 + d.layerInfoLength;
  // 40 bytes more than at 16 bits: 12 of header and 16 of content for LMsk, and 12 for an empty
  // Pat3.
  EXPECT_EQ(d.layerAndMaskLength, ((L + 3) & ~3u) + 68);

  ASSERT_EQ(d.layers.size(), 1u);
  EXPECT_EQ(d.layers[0].flags, 8);
  EXPECT_EQ(d.layers[0].channels[1].length, 9u * 5u * 4u + 2u);

  // The composite holds the floats as stored: no checkerboard.
  ASSERT_EQ(d.merged.size(), 3u * 45u * 4u);
  // Takes a byte offset, not a sample index. The bits are copied into the float, as converting the
  // integer would change the value.
  auto fl = [&](size_t i) {
    uint32_t bits = BigU32(d.merged, i);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  // A plane is 45 * 4 = 180 bytes, so green starts at 180 and blue at 360. Pixel 7 of the first
  // row is 2.5 + 7 = 9.5; row 4 has blue 0.125 * 4 = 0.5. These values are exact in binary, so
  // they can be compared for equality.
  EXPECT_EQ(fl(4 * 7), 9.5f);
  EXPECT_EQ(fl(180 + 4 * 3), -0.25f);
  EXPECT_EQ(fl(360 + 4 * (4 * 9)), 0.5f);
}

TEST(PsdSections, ImageResourcesInOrderWithTheirSizes) {
  KeywordList keywords{};
  AddKeyword(keywords, "HDR");
  AddKeyword(keywords, "screen");
  const uint8_t iptc[6] = {0x1C, 2, 0, 0, 1, 9};  // a stand-in record
  const uint8_t exif[4] = {'M', 'M', 0, 42};
  const uint8_t profile[3] = {7, 8, 9};
  PsdMetadata meta{iptc, 6, exif, 4, profile, 3, &keywords, "example.org/x"};
  ImageHolder h(2, 2, Rgba8);
  const psdtest::Document d = WriteAndParse(Options(2, 2, 1), h.image, "resources.psd", meta);
  ASSERT_TRUE(d.ok);
  std::vector<uint16_t> ids;
  for (const psdtest::Resource& r : d.resources) ids.push_back(r.id);
  // This is the order in the file, which does not ascend by id: 0x0404 follows 0x040F, and 0x0400
  // comes near the end.
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x03E9, 0x03ED, 0x03F3, 0x03F8, 0x040B, 0x040F, 0x0404,
                                        0x0422, 0x0400, 0x0402}));
  EXPECT_EQ(d.FindResource(0x03E9)->size, 120u);
  EXPECT_EQ(d.FindResource(0x03ED)->size, 16u);
  EXPECT_EQ(d.FindResource(0x03F3)->data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  const psdtest::Resource* transfer = d.FindResource(0x03F8);
  // 112 bytes are four entries of 28. The checks below read the start of the first entry, then
  // offset 24 in the first and in the second.
  ASSERT_EQ(transfer->size, 112u);
  EXPECT_EQ(BigU16(transfer->data, 0), 0);
  EXPECT_EQ(BigU16(transfer->data, 2), 0xFFFF);
  EXPECT_EQ(BigU16(transfer->data, 24), 1000);
  EXPECT_EQ(BigU16(transfer->data, 28 + 24), 1000);
  const psdtest::Resource* url = d.FindResource(0x040B);
  EXPECT_EQ(std::string(url->data.begin(), url->data.end()), "example.org/x");
  EXPECT_EQ(d.FindResource(0x040F)->data, (std::vector<uint8_t>{7, 8, 9}));
  // The record, then "HDR" and "screen" as 2:25 datasets, one pad byte
  // counted in the size.
  const psdtest::Resource* rec = d.FindResource(0x0404);
  // Each keyword takes five bytes of header and its text: 5 + 3 and 5 + 6. With the 6 bytes of the
  // record that makes 25, an odd number, hence the pad byte.
  ASSERT_EQ(rec->size, 6u + 8u + 11u + 1u);
  const std::vector<uint8_t> expected = {0x1C, 2,   0,   0,   1,   9,   0x1C, 2,   25,  0,
                                         3,    'H', 'D', 'R', 0x1C, 2,   25,  0,   6,
                                         's',  'c', 'r', 'e', 'e',  'n', 0};
  EXPECT_EQ(rec->data, expected);
  EXPECT_EQ(d.FindResource(0x0422)->data, (std::vector<uint8_t>{'M', 'M', 0, 42}));
  EXPECT_EQ(d.FindResource(0x0400)->data, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(d.FindResource(0x0402)->data, (std::vector<uint8_t>{0, 0}));
}

TEST(PsdSections, DryRunsCountWhatTheWritersWrite) {
  ImageHolder h(33, 7, Rgba16);
  const PsdOptions o = Options(33, 7, 2);
  // The counter goes through the same writer as a real file but only advances its position, so the
  // size is known without output.
  PsdFile counter = PsdCounter();
  PsdLayerSource source{&h.image, nullptr, nullptr};
  EXPECT_EQ(WritePsdDocument(counter, o, PsdMetadata{}, source), 0);
  const std::string path = TempPath("count.psd");
  PsdFile file;
  ASSERT_TRUE(OpenPsdFile(path.c_str(), file));
  EXPECT_EQ(WritePsdDocument(file, o, PsdMetadata{}, source), 0);
  EXPECT_EQ(FinishPsdFile(file), 0);
  // The count is compared with the length on disk, not with the other file's position, so an error
  // shared by both positions would still show.
  EXPECT_EQ(int64_t(psdtest::ReadBytes(path).size()), counter.position);
  std::remove(path.c_str());
}

TEST(PsdSections, ALayerRendersJustBeforeItsChannelDataAndIsCounted) {
  // The render callback captures nothing, so it reports through static variables.
  static int renders;
  static int64_t positionAtRender;
  static PsdFile* current;
  // Statics outlive the test body, so the count is reset in case the test is repeated in one
  // process.
  renders = 0;
  ImageHolder h(4, 4, Rgba8);
  const std::string path = TempPath("render.psd");
  PsdFile file;
  ASSERT_TRUE(OpenPsdFile(path.c_str(), file));
  // Set before the write, because the callback reads the position through this pointer.
  current = &file;
  int32_t layersDone = 0;
  PsdLayerSource source{&h.image,
                        [](TiledImage* image) {
                          ++renders;
                          positionAtRender = current->position;
                          // Pixel (1, 1) of a row of four is sample 5 in each plane; its four
                          // different values tell the channels apart.
                          WriteTexelRgba8(1, 1, image, 0, 1, 2, 3, 4);
                        },
                        &layersDone};
  EXPECT_EQ(WritePsdDocument(file, Options(4, 4, 1), PsdMetadata{}, source), 0);
  EXPECT_EQ(FinishPsdFile(file), 0);
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(layersDone, 1);
  const std::vector<uint8_t> bytes = psdtest::ReadBytes(path);
  std::remove(path.c_str());
  const psdtest::Document d = psdtest::ParsePsd(bytes);
  ASSERT_TRUE(d.ok) << d.error;
  // The channel data follows the layer records; the render ran after them.
  const size_t firstChannel = bytes.size() - 2 - 3 * 16 - 4 /*mask*/ - 4 * (16 + 2);
  // Counted back from the end: 2 + 48 bytes of composite, 4 of global mask and 4 * 18 of channel
  // data, 126 in all. A render before the layer records would have seen a smaller position.
  EXPECT_EQ(positionAtRender, int64_t(firstChannel));
  EXPECT_EQ(d.layers[0].channels[0].data[5], 4);  // the rendered pixel's alpha
  EXPECT_EQ(d.layers[0].channels[3].data[5], 3);
}
