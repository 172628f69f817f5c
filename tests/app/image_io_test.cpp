// PNG and TIFF files in and out of host values.
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>

#include "app_test_support.h"

namespace {

using apptest::MakeImage;

// Host images make the round trip through the project's own writer and reader, while files with
// features of their own (interlacing, palettes, separate planes, premultiplied alpha) are made
// directly with libpng or libtiff, so that the reader is not tested only against its own writer.
// Damaged files are cut from good ones. Every file lies in the scratch folder.
class ImageIoTest : public testsupport::ScratchFolderTest {};

// A small colour profile libpng accepts: a header and one tag over data that
// does not compress to nearly nothing (libpng reads such profiles as short).
std::vector<uint8_t> TestProfile(int32_t colorPlanes) {
  std::vector<uint8_t> p(400, 0);
  auto put = [&](size_t at, const char* s) { std::memcpy(&p[at], s, 4); };
  auto put32 = [&](size_t at, uint32_t v) {
    // ICC numbers are stored with the high byte first: the size 400 becomes 0, 0, 1, 144.
    for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  put32(0, uint32_t(p.size()));
  p[8] = 2;
  p[9] = 0x10;
  put(12, "mntr");
  // libpng compares this field with the PNG's colour type and drops an RGB profile from a gray
  // image, so it has to follow the plane count.
  put(16, colorPlanes == 3 ? "RGB " : "GRAY");
  put(20, "XYZ ");
  put(36, "acsp");
  const uint8_t d50[12] = {0, 0, 0xf6, 0xd6, 0, 1, 0, 0, 0, 0, 0xd3, 0x2d};
  std::memcpy(&p[68], d50, 12);
  // The tag table follows the 128-byte header: a count of one, then the entry's name, offset and
  // size. The tag fills bytes 144 to 163, and the filler starts right behind it at 164.
  put32(128, 1);
  put(132, "wtpt");
  put32(136, 144);
  put32(140, 20);
  put(144, "XYZ ");
  // A fixed start value gives the same filler in each run, so profiles can be compared byte for
  // byte.
  uint32_t x = 12345;
  for (size_t i = 164; i < p.size(); ++i) p[i] = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  return p;
}

struct Layout {
  const char* ext;
  int32_t depth;
  int32_t colorPlanes;
  bool alpha;
};

// Every combination except 32-bit PNG, which the writer refuses: 8 for PNG and 12 for TIFF.
std::vector<Layout> AllLayouts() {
  std::vector<Layout> all;
  for (const char* ext : {"png", "tif"})
    for (int32_t depth : {8, 16, 32})
      for (int32_t colour : {1, 3})
        for (bool alpha : {false, true})
          if (!(depth == 32 && std::string(ext) == "png")) all.push_back({ext, depth, colour, alpha});
  return all;
}

TEST_F(ImageIoTest, EveryDepthAndModeComesBackUnchanged) {
  for (const Layout& l : AllLayouts()) {
    SCOPED_TRACE(std::string(l.ext) + " depth " + std::to_string(l.depth) + " planes " +
                 std::to_string(l.colorPlanes) + (l.alpha ? " + alpha" : ""));
    HostImage img = MakeImage(13, 7, l.colorPlanes, l.alpha, l.depth);
    img.iccProfile = TestProfile(l.colorPlanes);
    std::string path = Path("round." + std::string(l.ext));
    apptest::WriteImageOrFail(path, img);
    HostImage back;
    std::string error;
    ASSERT_TRUE(ReadImageFile(path, &back, &error)) << error;
    EXPECT_EQ(back.width, 13);
    EXPECT_EQ(back.height, 7);
    EXPECT_EQ(back.colorPlanes, l.colorPlanes);
    EXPECT_EQ(back.hasAlpha, l.alpha);
    EXPECT_EQ(back.depth, l.depth);
    // Must hold bit for bit at every depth, so for 16-bit files the conversions on writing and
    // reading have to undo each other.
    EXPECT_TRUE(back.pixels == img.pixels);
    EXPECT_EQ(back.iccProfile, img.iccProfile);
  }
}

// A 16-bit gray PNG written by libpng itself with chosen file values.
void WriteGray16Png(const std::string& path, const std::vector<uint16_t>& values) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // The image is one row high and as wide as the list of values.
  png_set_IHDR(png, info, png_uint_32(values.size()), 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row;
  // PNG keeps 16-bit samples with the high byte first, whatever the machine's order.
  for (uint16_t v : values) {
    row.push_back(uint8_t(v >> 8));
    row.push_back(uint8_t(v));
  }
  png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST_F(ImageIoTest, AProfileLibpngRejectsIsLeftOutOfThePng) {
  HostImage img = MakeImage(3, 2, 3, false, 8);
  // Eight bytes cannot even hold the 128-byte ICC header. The write must still succeed, losing the
  // profile and nothing else.
  img.iccProfile = {1, 2, 3, 4, 5, 6, 7, 8};
  apptest::WriteImageOrFail(Path("p.png"), img);
  HostImage back;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("p.png"), &back, &error)) << error;
  EXPECT_TRUE(back.iccProfile.empty());
  EXPECT_EQ(back.pixels, img.pixels);
}

TEST_F(ImageIoTest, SixteenBitFileValuesMapOntoHalfScaleWhite) {
  // v * 32768 / 65535, rounded.
  WriteGray16Png(Path("g16.png"), {0, 1, 2, 32767, 32768, 65534, 65535});
  HostImage img;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("g16.png"), &img, &error)) << error;
  const uint16_t* v = reinterpret_cast<const uint16_t*>(img.pixels.data());
  // 32767 gives 16383.75 and 32768 gives 16384.25, so both meet at 16384. 65534 gives just under
  // 32767.5 and rounds down, which leaves 32768 to full white.
  EXPECT_EQ(std::vector<uint16_t>(v, v + 7), (std::vector<uint16_t>{0, 1, 1, 16384, 16384, 32767, 32768}));

  // And back: h * 65535 / 32768, rounded; values above 32768 are clipped.
  EXPECT_EQ(HostToFile16(0), 0);
  // 16384 * 65535 / 32768 is 32767.5, and the half rounds up.
  EXPECT_EQ(HostToFile16(16384), 32768);
  EXPECT_EQ(HostToFile16(32768), 65535);
  EXPECT_EQ(HostToFile16(40000), 65535);
  EXPECT_EQ(HostToFile16(1), 2);
}

TEST_F(ImageIoTest, InterlacedPngReadsLikeAPlainOne) {
  const HostImage img = MakeImage(13, 7, 3, true, 8);
  FILE* f = std::fopen(Path("adam7.png").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // Adam7 stores the picture in seven passes of scattered pixels, so rows are complete only after
  // the last pass.
  png_set_IHDR(png, info, 13, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // libpng wants one pointer per row, here 13 pixels of 4 bytes apart, and goes over them once per
  // pass. Its pointers are not const, hence the cast.
  for (int y = 0; y < 7; ++y) rows.push_back(const_cast<png_bytep>(img.pixels.data()) + y * 13 * 4);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  HostImage back;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("adam7.png"), &back, &error)) << error;
  EXPECT_EQ(back.pixels, img.pixels);
}

TEST_F(ImageIoTest, PalettePngReadsAsRgbWithTransparency) {
  FILE* f = std::fopen(Path("pal.png").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 2, 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{10, 20, 30}, {200, 100, 50}};
  png_set_PLTE(png, info, palette, 2);
  // The list may be shorter than the palette. Entry 0 becomes fully transparent; entry 1 has no
  // value here and counts as opaque, which gives the 255 in the expected pixels.
  png_byte alpha[1] = {0};
  png_set_tRNS(png, info, alpha, 1, nullptr);
  png_write_info(png, info);
  png_byte row[2] = {0, 1};
  png_write_row(png, row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);

  HostImage img;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("pal.png"), &img, &error)) << error;
  EXPECT_EQ(img.colorPlanes, 3);
  EXPECT_TRUE(img.hasAlpha);
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{10, 20, 30, 0, 200, 100, 50, 255}));
}

TEST_F(ImageIoTest, PlanarTiledTiffWithAssociatedAlphaReadsStraight) {
  TIFF* tif = TIFFOpen(Path("planar.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 20u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 20u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(2));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
  // Gray and alpha lie in separate tiles, so the reader has to interleave them itself.
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_SEPARATE));
  // Associated alpha means that the gray values are already multiplied by alpha; the host's are
  // not, so reading has to divide.
  uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
  // Tiles are 16 by 16 and the image 20 by 20, so each plane needs four, and those at the right
  // and bottom reach beyond the image.
  std::vector<uint8_t> tile(16 * 16);
  for (uint16_t s = 0; s < 2; ++s)
    for (uint32_t ty = 0; ty < 20; ty += 16)
      for (uint32_t tx = 0; tx < 20; tx += 16) {
        // gray 50 premultiplied by alpha 128 is 25; alpha 128 everywhere.
        std::fill(tile.begin(), tile.end(), uint8_t(s == 0 ? 25 + tx / 16 : 128));
        // libtiff returns -1 when a tile cannot be written.
        ASSERT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, s), 0);
      }
  TIFFClose(tif);

  HostImage img;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("planar.tif"), &img, &error)) << error;
  ASSERT_EQ(img.width, 20);
  ASSERT_TRUE(img.hasAlpha);
  EXPECT_EQ(img.pixels[0], 50);                       // 25 * 255 / 128, rounded
  EXPECT_EQ(img.pixels[1], 128);
  // The last pixel, column 19 of row 19, comes from the bottom right tile: 26 * 255 / 128 = 51.8,
  // rounded to 52. The factor 2 steps over gray and alpha.
  EXPECT_EQ(img.pixels[2 * (19 * 20 + 19)], 52);      // the right tiles hold 26
}

TEST_F(ImageIoTest, DamagedAndForeignFilesAreRefusedWithAReason) {
  HostImage rgb = MakeImage(64, 64, 3, false, 8);
  apptest::WriteImageOrFail(Path("good.png"), rgb);
  apptest::WriteImageOrFail(Path("good.tif"), rgb);
  std::string png = apptest::ReadText(Path("good.png"));
  std::string tif = apptest::ReadText(Path("good.tif"));
  // Half a file still starts like a good one, so the damage is met after the format has been
  // recognised.
  apptest::WriteText(Path("cut.png"), png.substr(0, png.size() / 2));
  apptest::WriteText(Path("cut.tif"), tif.substr(0, tif.size() / 2));
  // The first 8 bytes are the PNG signature alone: enough to be taken for a PNG, with no header
  // behind it.
  apptest::WriteText(Path("header.png"), png.substr(0, 8));
  apptest::WriteText(Path("text.png"), "just some text");
  apptest::WriteText(Path("empty.png"), "");
  std::filesystem::create_directory(Path("folder.png"));

  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"cut.png", "truncated"},  {"cut.tif", "truncated"},       {"header.png", "PNG"},
      {"text.png", "not a PNG, TIFF or JPEG"}, {"empty.png", "empty"}, {"folder.png", "cannot read"},
      {"missing.png", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostImage img;
    std::string error;
    EXPECT_FALSE(ReadImageFile(Path(c.name), &img, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // Nothing half decoded may be left in the image after a failure, not even for the cut files.
    EXPECT_TRUE(img.pixels.empty());
  }
}

TEST_F(ImageIoTest, FloatNeedsTiffAndUnknownExtensionsAreNoFormat) {
  HostImage f = MakeImage(4, 4, 1, false, 32);
  std::string error;
  EXPECT_FALSE(WriteImageFile(Path("f.png"), ImageFileFormat::png, f, &error));
  // The message has to name the format that does take floats.
  EXPECT_NE(error.find("tif"), std::string::npos);
  // Upper and lower case count the same.
  EXPECT_EQ(FormatFromExtension("a/b.TIFF"), ImageFileFormat::tiff);
  // The dot belongs to the folder, so the file has no extension.
  EXPECT_EQ(FormatFromExtension("a.b/c"), ImageFileFormat::unknown);
  EXPECT_EQ(FormatFromExtension("x.JPEG"), ImageFileFormat::jpeg);
  EXPECT_EQ(FormatFromExtension("x.gif"), ImageFileFormat::unknown);
}

}  // namespace
