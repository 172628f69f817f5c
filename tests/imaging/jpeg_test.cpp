// JPEG coding to and from memory: sizes, tables, sampling, segments, round
// trips, and corrupt data answered with an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "imaging/Jpeg.h"
#include "imaging/JpegMetadata.h"
#include "imaging/JpegQuantTables.h"
#include "imaging/TiledImage.h"
#include "support/test_files.h"
#include "support/tiled_image_ptr.h"

namespace {

using testsupport::TiledImagePtr;
using testsupport::MakeTiledImage;
using testsupport::ReadBytes;

// A colourful test picture: smooth ramps.
uint8_t Red(int x, int) { return uint8_t(20 + x * 20); }
uint8_t Green(int, int y) { return uint8_t(30 + y * 18); }
uint8_t Blue(int x, int y) { return uint8_t(200 - (x + y) * 5); }

TiledImagePtr Picture(int32_t w, int32_t h) {
  TiledImagePtr image = MakeTiledImage(w, h, Rgba8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      WriteTexelRgba8(x, y, image.get(), 0, Red(x, y), Green(x, y), Blue(x, y), 255);
  return image;
}

std::vector<uint8_t> Encode(const TiledImage* image, IRect rect, int quality, bool metadata,
                            int32_t* status = nullptr) {
  std::vector<uint8_t> buffer(JpegBufferSize(rect.right - rect.left, rect.bottom - rect.top) +
                              4096);
  JpegWriteRequest r;
  r.image = image;
  r.rect = rect;
  r.quality = quality;
  r.buffer = buffer.data();
  r.bufferSize = buffer.size();
  r.metadata = metadata;
  buffer.resize(WriteJpeg(r));
  if (status) *status = r.status;
  return buffer;
}

struct Segment {
  uint8_t marker;
  std::vector<uint8_t> data;  // without the length field
};
// The marker segments before the scan.
std::vector<Segment> Segments(const std::vector<uint8_t>& jpeg) {
  std::vector<Segment> out;
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return out;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const uint8_t m = jpeg[i + 1];
    const size_t len = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (len < 2 || i + 2 + len > jpeg.size()) break;
    out.push_back({m, std::vector<uint8_t>(jpeg.begin() + long(i) + 4,
                                           jpeg.begin() + long(i + 2 + len))});
    if (m == 0xDA) break;
    i += 2 + len;
  }
  return out;
}
const Segment* Find(const std::vector<Segment>& s, uint8_t marker) {
  for (const Segment& x : s)
    if (x.marker == marker) return &x;
  return nullptr;
}

// Zigzag position -> natural position, as a DQT segment stores its entries.
const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The tables of the DQT segments by table number, in natural order.
std::vector<std::vector<int>> Tables(const std::vector<Segment>& segments) {
  std::vector<std::vector<int>> tables(4);
  for (const Segment& s : segments) {
    if (s.marker != 0xDB) continue;
    size_t i = 0;
    while (i < s.data.size()) {
      const int precision = s.data[i] >> 4, id = s.data[i] & 15;
      ++i;
      std::vector<int> t(64);
      for (int k = 0; k < 64; ++k) {
        t[kZigzag[k]] = precision ? (s.data[i] << 8 | s.data[i + 1]) : s.data[i];
        i += precision ? 2 : 1;
      }
      tables[size_t(id)] = t;
    }
  }
  return tables;
}

const Segment* Frame(const std::vector<Segment>& s) {
  for (const Segment& x : s)
    if (x.marker == 0xC0 || x.marker == 0xC1) return &x;
  return nullptr;
}

TEST(Jpeg, TenByTenImageIsWrittenAs16x16AndComesBack) {
  TiledImagePtr image = Picture(10, 10);
  const std::vector<uint8_t> jpeg = Encode(image.get(), {0, 0, 10, 10}, 95, false);
  ASSERT_GT(jpeg.size(), 100u);
  const std::vector<Segment> segments = Segments(jpeg);
  const Segment* sof = Frame(segments);
  ASSERT_NE(sof, nullptr);
  EXPECT_EQ(sof->data[1] << 8 | sof->data[2], 16);  // height
  EXPECT_EQ(sof->data[3] << 8 | sof->data[4], 16);  // width
  EXPECT_EQ(sof->data[5], 3);

  TiledImagePtr back = MakeTiledImage(16, 16, Rgba8);
  ASSERT_EQ(ReadJpeg(back.get(), {0, 0, 16, 16}, jpeg.data(), jpeg.size()), 0);
  int worst = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Outside the 10 x 10 picture the edge pixels repeat.
      const int sx = x < 10 ? x : 9, sy = y < 10 ? y : 9;
      uint8_t px[4];
      ReadTexelRgba8(x, y, back.get(), 0, px);
      worst = std::max({worst, std::abs(px[0] - Red(sx, sy)), std::abs(px[1] - Green(sx, sy)),
                        std::abs(px[2] - Blue(sx, sy))});
      EXPECT_EQ(px[3], 255);
    }
  EXPECT_LE(worst, 6);
}

TEST(Jpeg, RowAndSamplingFollowTheQuality) {
  TiledImagePtr image = Picture(32, 32);
  struct Case {
    int quality, row, lumaSampling;
  };
  for (const Case& c : {Case{50, 5, 0x11}, Case{49, 4, 0x22}, Case{80, 8, 0x11},
                        Case{99, 9, 0x11}, Case{150, 9, 0x11}, Case{0, 0, 0x22},
                        Case{-7, 0, 0x22}}) {
    const std::vector<Segment> s = Segments(Encode(image.get(), {0, 0, 32, 32}, c.quality, false));
    const Segment* sof = Frame(s);
    ASSERT_NE(sof, nullptr) << c.quality;
    EXPECT_EQ(sof->data[7], c.lumaSampling) << c.quality;
    EXPECT_EQ(sof->data[10], 0x11) << c.quality;
    EXPECT_EQ(sof->data[13], 0x11) << c.quality;
    const std::vector<std::vector<int>> t = Tables(s);
    ASSERT_EQ(t[0].size(), 64u) << c.quality;
    ASSERT_EQ(t[1].size(), 64u) << c.quality;
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(t[0][size_t(i)], JpegLuminanceRow(c.row)[i]) << c.quality << " " << i;
      EXPECT_EQ(t[1][size_t(i)], JpegChrominanceRow(c.row)[i]) << c.quality << " " << i;
    }
  }
}

TEST(Jpeg, QuotedRowsStartAsGivenAndCoarseRowsPassTheBaselineLimit) {
  const int lum5[8] = {13, 7, 7, 13, 15, 18, 20, 17}, chr5[8] = {11, 12, 21, 34, 20, 20, 17, 17};
  const int lum8[8] = {2, 2, 2, 2, 3, 4, 5, 6}, chr8[8] = {3, 3, 5, 9, 10, 15, 15, 15};
  const int lum9[8] = {1, 1, 1, 1, 2, 2, 2, 3}, chr9[8] = {1, 1, 2, 4, 7, 8, 8, 8};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(JpegLuminanceRow(5)[i], lum5[i]);
    EXPECT_EQ(JpegChrominanceRow(5)[i], chr5[i]);
    EXPECT_EQ(JpegLuminanceRow(8)[i], lum8[i]);
    EXPECT_EQ(JpegChrominanceRow(8)[i], chr8[i]);
    EXPECT_EQ(JpegLuminanceRow(9)[i], lum9[i]);
    EXPECT_EQ(JpegChrominanceRow(9)[i], chr9[i]);
  }
  // Row 0 holds entries above 255: written as 16-bit tables, not cut to 255.
  TiledImagePtr image = Picture(16, 16);
  const std::vector<Segment> s = Segments(Encode(image.get(), {0, 0, 16, 16}, 3, false));
  const std::vector<std::vector<int>> t = Tables(s);
  ASSERT_EQ(t[0].size(), 64u);
  EXPECT_GT(*std::max_element(t[0].begin(), t[0].end()), 255);
  EXPECT_EQ(t[0][63], JpegLuminanceRow(0)[63]);
}

TEST(Jpeg, SegmentsFollowTheHeaderInOrder) {
  TiledImagePtr image = Picture(16, 16);
  const IptcDate before = TodayUtc();
  const std::vector<uint8_t> jpeg = Encode(image.get(), {0, 0, 16, 16}, 50, true);
  const IptcDate after = TodayUtc();
  const std::vector<Segment> s = Segments(jpeg);
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(s[0].marker, 0xE0);  // the library's JFIF header
  EXPECT_EQ(s[1].marker, 0xFE);
  EXPECT_EQ(s[2].marker, 0xE1);
  EXPECT_EQ(s[3].marker, 0xED);
  EXPECT_EQ(Find(s, 0xE2), nullptr);  // no colour profile

  ASSERT_EQ(s[1].data.size(), 28u);  // length field 30
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s[1].data.data())), kMakerWebAddress);

  const uint8_t exif[38] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1,
                            0x01, 0x31, 0, 2, 0, 0, 0, 6, 0, 0, 0, 26, 0, 0, 0, 0,
                            'N', 'u', 'v', 'r', 'a', 0};
  EXPECT_EQ(s[2].data, std::vector<uint8_t>(exif, exif + 38));

  const std::vector<uint8_t>& ps = s[3].data;
  ASSERT_EQ(ps.size(), 108u);
  EXPECT_EQ(std::memcmp(ps.data(), "Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0\x52", 26), 0);
  const std::vector<uint8_t> record(ps.begin() + 26, ps.end());
  ASSERT_EQ(record.size(), 82u);
  EXPECT_EQ(std::memcmp(record.data(), "\x1c\x02\x00\x00\x02\x00\x02\x1c\x02\x73\x00\x1b", 12), 0);
  EXPECT_EQ(std::memcmp(record.data() + 12, kMakerWebAddress, 27), 0);
  EXPECT_EQ(std::memcmp(record.data() + 39, "\x1c\x02\x37\x00\x08", 5), 0);
  const std::string date(reinterpret_cast<const char*>(record.data()) + 44, 8);
  char want1[16], want2[16];
  std::snprintf(want1, sizeof want1, "%04d%02d%02d", before.year, before.month, before.day);
  std::snprintf(want2, sizeof want2, "%04d%02d%02d", after.year, after.month, after.day);
  EXPECT_TRUE(date == want1 || date == want2) << date;
  EXPECT_EQ(std::memcmp(record.data() + 52, "\x1c\x02\x78\x00\x0fMade with Nuvra", 20), 0);
  EXPECT_EQ(std::memcmp(record.data() + 72, "\x1c\x02\x19\x00\x05Nuvra", 10), 0);

  // Without metadata only the comment follows the header.
  const std::vector<Segment> plain = Segments(Encode(image.get(), {0, 0, 16, 16}, 50, false));
  ASSERT_GE(plain.size(), 3u);
  EXPECT_EQ(plain[1].marker, 0xFE);
  EXPECT_EQ(Find(plain, 0xE1), nullptr);
  EXPECT_EQ(Find(plain, 0xED), nullptr);
}

TEST(Jpeg, FailuresAnswerStatusesWithoutWriting) {
  int32_t status = 0;
  EXPECT_TRUE(Encode(nullptr, {0, 0, 16, 16}, 80, false, &status).empty());
  EXPECT_EQ(status, kJpegNoImage);
  TiledImage empty{};
  EXPECT_TRUE(Encode(&empty, {0, 0, 16, 16}, 80, false, &status).empty());
  EXPECT_EQ(status, kJpegNoPixels);

  TiledImagePtr image = Picture(64, 64);
  uint8_t small[200];
  std::memset(small, 0xEE, sizeof small);
  JpegWriteRequest r;
  r.image = image.get();
  r.rect = {0, 0, 64, 64};
  r.buffer = small;
  r.bufferSize = sizeof small;
  EXPECT_EQ(WriteJpeg(r), 0u);
  EXPECT_EQ(r.status, kJpegNoBuffer);
}

TEST(Jpeg, ThreeComponentsIntoOneChannelUseTheLumaWeights) {
  TiledImagePtr image = Picture(16, 16);
  const std::vector<uint8_t> jpeg = Encode(image.get(), {0, 0, 16, 16}, 90, false);
  TiledImagePtr rgb = MakeTiledImage(16, 16, Rgba8), gray = MakeTiledImage(16, 16, Gray8);
  ASSERT_EQ(ReadJpeg(rgb.get(), {0, 0, 16, 16}, jpeg.data(), jpeg.size()), 0);
  ASSERT_EQ(ReadJpeg(gray.get(), {0, 0, 16, 16}, jpeg.data(), jpeg.size()), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t px[4];
      ReadTexelRgba8(x, y, rgb.get(), 0, px);
      EXPECT_EQ(ReadTexel8(x, y, gray.get(), 0), (77 * px[0] + 150 * px[1] + 28 * px[2]) / 256);
    }
}

// A one-component JPEG made with the library directly.
std::vector<uint8_t> GrayJpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) row[size_t(x)] = uint8_t(x * 8 + y);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

TEST(Jpeg, OneComponentGoesIntoGrayAndColourImages) {
  const std::vector<uint8_t> jpeg = GrayJpeg(24, 8);
  TiledImagePtr rgb = MakeTiledImage(24, 8, Rgba8), gray = MakeTiledImage(24, 8, Gray8);
  ASSERT_EQ(ReadJpeg(rgb.get(), {0, 0, 8, 24}, jpeg.data(), jpeg.size()), 0);
  ASSERT_EQ(ReadJpeg(gray.get(), {0, 0, 8, 24}, jpeg.data(), jpeg.size()), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x) {
      uint8_t px[4];
      ReadTexelRgba8(x, y, rgb.get(), 0, px);
      const uint8_t v = ReadTexel8(x, y, gray.get(), 0);
      EXPECT_EQ(px[0], v);
      EXPECT_EQ(px[1], v);
      EXPECT_EQ(px[2], v);
      EXPECT_EQ(px[3], 255);
      EXPECT_NEAR(v, x * 8 + y, 4);
    }
}

TEST(Jpeg, PixelsBeyondTheTargetAreSkipped) {
  TiledImagePtr image = Picture(32, 32);
  const std::vector<uint8_t> jpeg = Encode(image.get(), {0, 0, 32, 32}, 90, false);
  TiledImagePtr small = MakeTiledImage(8, 8, Rgba8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) WriteTexelRgba8(x, y, small.get(), 0, 1, 2, 3, 4);
  // Placed at (4, 4): the JPEG's first pixel lands there, the rest is cut.
  ASSERT_EQ(ReadJpeg(small.get(), {4, 4, 36, 36}, jpeg.data(), jpeg.size()), 0);
  uint8_t px[4];
  ReadTexelRgba8(3, 3, small.get(), 0, px);
  EXPECT_EQ(px[3], 4);  // untouched
  ReadTexelRgba8(4, 4, small.get(), 0, px);
  EXPECT_NEAR(px[0], Red(0, 0), 6);
  ReadTexelRgba8(7, 7, small.get(), 0, px);
  EXPECT_NEAR(px[1], Green(3, 3), 6);
}

TEST(Jpeg, CorruptDataIsAnErrorAndPrintsNothing) {
  TiledImagePtr image = Picture(32, 32);
  const std::vector<uint8_t> good = Encode(image.get(), {0, 0, 32, 32}, 80, false);
  TiledImagePtr target = MakeTiledImage(32, 32, Rgba8);
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)));
  bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 40));
  std::vector<uint8_t> garbage(500);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
  bad.push_back(garbage);
  std::vector<uint8_t> header = good;  // an impossible frame: zero width
  for (size_t i = 2; i + 9 < header.size(); ++i)
    if (header[i] == 0xFF && (header[i + 1] == 0xC0 || header[i + 1] == 0xC1)) {
      header[i + 7] = header[i + 8] = 0;
      break;
    }
  bad.push_back(header);
  std::vector<uint8_t> noise = good;  // noise in the entropy-coded data
  for (size_t i = noise.size() / 2; i < noise.size() - 2; i += 3) noise[i] = 0xFF;
  bad.push_back(noise);
  testing::internal::CaptureStderr();
  for (size_t k = 0; k < bad.size(); ++k)
    EXPECT_NE(ReadJpeg(target.get(), {0, 0, 32, 32}, bad[k].data(), bad[k].size()), 0) << k;
  EXPECT_NE(ReadJpeg(target.get(), {0, 0, 32, 32}, nullptr, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The coder still works afterwards.
  EXPECT_EQ(ReadJpeg(target.get(), {0, 0, 32, 32}, good.data(), good.size()), 0);
}

TEST(Jpeg, FileWriterCutsTheFileAtItsEnd) {
  char pattern[] = "/tmp/nuvra-jpeg-test-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  const std::vector<uint8_t> old(100000, 0x55);
  ASSERT_EQ(write(fd, old.data(), old.size()), ssize_t(old.size()));
  TiledImagePtr image = Picture(20, 12);
  EXPECT_EQ(WriteJpegFile(image.get(), fd), 0);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
  const std::vector<uint8_t> bytes = ReadBytes(pattern);
  std::remove(pattern);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_LT(bytes.size(), old.size());
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
  const std::vector<Segment> s = Segments(bytes);
  EXPECT_NE(Find(s, 0xE1), nullptr);
  EXPECT_NE(Find(s, 0xED), nullptr);
  const std::vector<std::vector<int>> t = Tables(s);
  ASSERT_EQ(t[0].size(), 64u);
  EXPECT_EQ(t[0][0], 13);  // quality 50: row 5
  TiledImagePtr back = MakeTiledImage(20, 12, Rgba8);
  EXPECT_EQ(ReadJpeg(back.get(), {0, 0, 12, 20}, bytes.data(), bytes.size()), 0);
}

}  // namespace
