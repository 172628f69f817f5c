// Small files that declare huge images: the host refuses them as unreadable
// (exit 3, with the reason) without taking memory for what they declare,
// and compares a mask's size from its header before decoding it. The
// crafted files are built here, byte by byte. Real files at the edge of
// what their compression allows are still read.
#include <png.h>
#include <tiffio.h>

#include <cstring>

#include "app/ImageRows.h"
#include "app/ResultCodes.h"
#include "app_test_support.h"

namespace {

using apptest::MakeImage;

// ---------------------------------------------------------------------------
// Crafted files

void PutBig32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char(v >> (8 * i));
}
void PutLittle16(std::string& s, uint16_t v) {
  s += char(v);
  s += char(v >> 8);
}
void PutLittle32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string PngChunk(const char* type, const std::string& data) {
  std::string c;
  PutBig32(c, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  c += body;
  PutBig32(c, Crc32(body));
  return c;
}

// A PNG whose header declares width x height (8-bit, the colour type given)
// over an IDAT of a few bytes: 68 bytes in all.
std::string TinyPng(uint32_t width, uint32_t height, uint8_t colorType) {
  std::string ihdr;
  PutBig32(ihdr, width);
  PutBig32(ihdr, height);
  ihdr += char(8);          // bit depth
  ihdr += char(colorType);  // 0 gray, 6 RGBA
  ihdr += std::string(3, '\0');
  const std::string zlib("\x78\x9c\x63\x60\x60\x00\x00\x00\x03\x00\x01", 11);  // three zero bytes
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", zlib) +
         PngChunk("IEND", "");
}

struct TiffEntry {
  uint16_t tag, type;  // 3 SHORT, 4 LONG
  std::vector<uint32_t> values;
};

// A little-endian TIFF of one directory; values that do not fit in an
// entry follow it.
std::string TinyTiff(std::vector<TiffEntry> entries) {
  std::string head = "II";
  PutLittle16(head, 42);
  PutLittle32(head, 8);
  const uint32_t dirBytes = 2 + 12 * uint32_t(entries.size()) + 4;
  std::string dir, data;
  PutLittle16(dir, uint16_t(entries.size()));
  for (const TiffEntry& e : entries) {
    const uint32_t size = e.type == 3 ? 2 : 4;
    PutLittle16(dir, e.tag);
    PutLittle16(dir, e.type);
    PutLittle32(dir, uint32_t(e.values.size()));
    std::string bytes;
    for (uint32_t v : e.values) size == 2 ? PutLittle16(bytes, uint16_t(v)) : PutLittle32(bytes, v);
    if (bytes.size() <= 4) {
      dir += bytes + std::string(4 - bytes.size(), '\0');
    } else {
      PutLittle32(dir, 8 + dirBytes + uint32_t(data.size()));
      data += bytes;
    }
  }
  PutLittle32(dir, 0);
  return head + dir + data;
}

// 64 x 64 gray in tiles of 16 x 738197520: 11.8 GB for one tile buffer.
std::string HugeTileTiff() {
  return TinyTiff({{256, 4, {64}}, {257, 4, {64}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                   {277, 3, {1}}, {322, 4, {16}}, {323, 4, {738197520}},
                   {324, 4, {8, 8, 8, 8}}, {325, 4, {16, 16, 16, 16}}});
}

// 40000 x 40000 gray in one strip the file does not hold: 1.6 GB declared.
std::string HugeStripTiff() {
  return TinyTiff({{256, 4, {40000}}, {257, 4, {40000}}, {258, 3, {8}}, {259, 3, {1}},
                   {262, 3, {1}}, {273, 4, {8}}, {277, 3, {1}}, {278, 4, {40000}},
                   {279, 4, {1600000000}}});
}

class ImageLimits : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    settings_ = Path(".settings");
    std::filesystem::create_directory(settings_);
  }
  std::string settings_;
};

// The most a refused run may hold: the program with its libraries (and the
// sanitizers' own memory), nowhere near what the files declare.
constexpr long kSmallPeakKilobytes = 64 * 1024;

TEST_F(ImageLimits, SmallFilesDeclaringHugeImagesAreRefusedCheaply) {
  apptest::WriteText(Path("tiles.tif"), HugeTileTiff());
  apptest::WriteText(Path("strip.tif"), HugeStripTiff());
  apptest::WriteText(Path("big.png"), TinyPng(22136, 22136, 6));  // 1.96 GB as RGBA
  apptest::WriteImageOrFail(Path("in.png"), MakeImage(20, 14, 3, false, 8));
  apptest::WriteText(Path("mask.png"), TinyPng(30000, 20000, 0));
  apptest::WriteText(Path("mask.tif"), HugeStripTiff());
  apptest::WriteText(Path("tiled-mask.tif"), HugeTileTiff());

  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {"huge TIFF tiles", {"@tiles.tif", "-o", "@out.tif"}, "tiles of 16 x 738197520"},
      {"TIFF strip beyond the file", {"@strip.tif", "-o", "@out.tif"}, "TIFF"},
      {"PNG too short for its size", {"@big.png", "-o", "@out.png"}, "too short for the 22136 x 22136 image"},
      {"PNG mask of another size", {"@in.png", "-o", "@out.png", "--mask", "@mask.png"},
       "the mask is 30000 x 20000, the image 20 x 14"},
      {"TIFF mask of another size", {"@in.png", "-o", "@out.png", "--mask", "@mask.tif"},
       "the mask is 40000 x 40000, the image 20 x 14"},
      {"tiled TIFF mask of another size", {"@in.png", "-o", "@out.png", "--mask", "@tiled-mask.tif"},
       "the mask is 64 x 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"apply", "-q"};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? Path(a.substr(1)) : a);
    const apptest::WatchedResult r = apptest::RunHostWatched(args, dir_, settings_);
    EXPECT_EQ(r.exitCode, kExitInput) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
    EXPECT_LT(r.peakKilobytes, kSmallPeakKilobytes) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")) || std::filesystem::exists(Path("out.tif")));
  }
}

// ---------------------------------------------------------------------------
// Real files at the edge

// A 1-bit gray PNG of stripes, compressed as far as deflate goes: its file
// is about a thousandth of its pixel bits and an eight-thousandth of the
// image the host makes of it.
void WriteStripedOneBitPng(const std::string& path, uint32_t width, uint32_t height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> dark((width + 7) / 8, 0), light((width + 7) / 8, 0xff);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, (y / 64) % 2 ? light.data() : dark.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST_F(ImageLimits, HighlyCompressedFilesAreStillReadWhole) {
  WriteStripedOneBitPng(Path("stripes.png"), 4000, 4000);
  const auto bytes = std::filesystem::file_size(Path("stripes.png"));
  ASSERT_LT(bytes * 1032, 4000u * 4000u) << "not compressed far enough to need the rows to grow";
  HostImage img;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("stripes.png"), &img, &error)) << error;
  ASSERT_EQ(img.pixels.size(), 4000u * 4000u);
  size_t wrong = 0;
  for (uint32_t y = 0; y < 4000; ++y) {
    const uint8_t want = (y / 64) % 2 ? 255 : 0;
    for (uint32_t x = 0; x < 4000; x += 97) wrong += img.pixels[size_t(y) * 4000 + x] != want;
  }
  EXPECT_EQ(wrong, 0u);

  // Tiles larger than a small image are fine: 512 x 512 over 20 x 20.
  TIFF* tif = TIFFOpen(Path("tiled.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 20u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 20u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 512u);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 512u);
  std::vector<uint8_t> tile(512 * 512, 77);
  ASSERT_GE(TIFFWriteTile(tif, tile.data(), 0, 0, 0, 0), 0);
  TIFFClose(tif);
  ASSERT_TRUE(ReadImageFile(Path("tiled.tif"), &img, &error)) << error;
  EXPECT_EQ(img.pixels, std::vector<uint8_t>(400, 77));
}

TEST(ImageRows, RowsKeepTheirBytesAsTheStoreGrows) {
  HostImage img;
  img.width = 3;
  img.height = 1000;
  img.colorPlanes = 3;
  img.depth = 16;
  std::string error;
  ASSERT_TRUE(StartImageRows(img, 1, &error)) << error;
  EXPECT_LE(img.pixels.capacity(), size_t(RowBytes(img)));
  for (int64_t y = 0; y < img.height; ++y) {
    ASSERT_TRUE(GrowImageRows(img, y + 1, &error)) << error;
    std::memset(img.pixels.data() + y * RowBytes(img), int(y % 251), size_t(RowBytes(img)));
  }
  ASSERT_EQ(int64_t(img.pixels.size()), ImageBytes(img));
  EXPECT_LE(img.pixels.capacity(), size_t(ImageBytes(img)));  // never more than the image
  for (int64_t y = 0; y < img.height; ++y)
    ASSERT_EQ(img.pixels[size_t(y * RowBytes(img) + 5)], uint8_t(y % 251)) << y;
  img.width = 0;
  EXPECT_FALSE(StartImageRows(img, 1, &error));
}

}  // namespace
