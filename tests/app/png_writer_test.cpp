// The PNG and TIFF writers, whose image data are deflated in strips on
// several threads (for PNG joined into one zlib stream): every file must read
// back exactly through libpng or libtiff themselves, through zlib as one
// whole stream (PNG), and through ImageMagick.
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "app_test_support.h"

namespace {

class PngWriterTest : public testsupport::ScratchFolderTest {};

struct PngCase {
  const char* name;
  int32_t width, height, colorPlanes;
  bool alpha;
  int32_t depth;
  bool manyStrips;  // large enough to be deflated in several strips
};

const PngCase kCases[] = {
    {"1x1 gray 8", 1, 1, 1, false, 8, false},
    {"1x1 RGBA 16", 1, 1, 3, true, 16, false},
    {"odd RGB 8", 7, 5, 3, false, 8, false},
    {"odd gray+alpha 16", 13, 3, 1, true, 16, false},
    {"tall 1 wide gray 8", 1, 16000, 1, false, 8, false},  // ImageMagick reads 16000 rows at most
    {"odd RGB 8, strips", 701, 401, 3, false, 8, true},
    {"RGBA 16, strips", 333, 301, 3, true, 16, true},
    {"gray+alpha 8, strips", 257, 1201, 1, true, 8, true},
    {"gray 16, strips", 999, 333, 1, false, 16, true},
};

// Host values with flat runs, gradients and noise, so that every row filter
// and long and short matches occur (the 16-bit ones within 0 .. 32768).
HostImage MakeVariedImage(const PngCase& c) {
  HostImage img = apptest::MakeImage(c.width, c.height, c.colorPlanes, c.alpha, c.depth);
  const int32_t planes = ImagePlanes(img);
  uint32_t seed = 2463534242u;
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x)
      for (int32_t p = 0; p < planes; ++p) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        const int region = (y / 7 + x / 5) % 4;
        double t = region == 0   ? 0.25
                   : region == 1 ? double((x + 3 * y + 11 * p) % 256) / 255
                   : region == 2 ? double(seed % 4096) / 4095
                                 : double((x * y + p) % 97) / 96;
        const size_t i = (size_t(y) * size_t(c.width) + size_t(x)) * size_t(planes) + size_t(p);
        if (c.depth == 8) img.pixels[i] = uint8_t(t * 255 + 0.5);
        else if (c.depth == 16) reinterpret_cast<uint16_t*>(img.pixels.data())[i] = uint16_t(t * 32768 + 0.5);
        else reinterpret_cast<float*>(img.pixels.data())[i] = float(t * 1.25 - 0.125);
      }
  return img;
}

// The file's samples as a PNG holds them (16-bit values big-endian).
std::vector<uint8_t> ExpectedFileBytes(const HostImage& img) {
  if (img.depth == 8) return img.pixels;
  std::vector<uint8_t> out(img.pixels.size());
  for (size_t i = 0; i < out.size() / 2; ++i) {
    const uint16_t v = FileValue16(img, i);
    out[2 * i] = uint8_t(v >> 8);
    out[2 * i + 1] = uint8_t(v);
  }
  return out;
}

struct LibpngRead {
  bool ok = false;
  std::string message;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  std::vector<uint8_t> bytes;  // the rows as stored, no transformations
};

void LibpngError(png_structp png, png_const_charp message) {
  static_cast<LibpngRead*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

bool ReadRows(png_structp png, png_infop info, FILE* file, LibpngRead* r) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  png_get_IHDR(png, info, &r->width, &r->height, &r->bitDepth, &r->colorType, nullptr, nullptr,
               nullptr);
  const size_t rowBytes = png_get_rowbytes(png, info);
  r->bytes.resize(rowBytes * r->height);
  for (png_uint_32 y = 0; y < r->height; ++y) png_read_row(png, r->bytes.data() + y * rowBytes, nullptr);
  png_read_end(png, info);  // reads the rest of the stream and checks its checksum
  return true;
}

// Reads through libpng's own low-level reader, warnings counted as faults.
LibpngRead ReadWithLibpng(const std::string& path) {
  LibpngRead r;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, LibpngError, LibpngError);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png && info) r.ok = ReadRows(png, info, file, &r);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return r;
}

struct Chunks {
  std::vector<std::string> types;
  std::vector<uint8_t> idat;  // the IDAT chunks' data joined
  bool crcsGood = true;
};

Chunks ReadChunks(const std::string& bytes) {
  Chunks c;
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    auto u8 = [&](size_t i) { return uint32_t(uint8_t(bytes[i])); };
    const uint32_t length = u8(at) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3);
    if (at + 12 + length > bytes.size()) break;
    const std::string type = bytes.substr(at + 4, 4);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data() + at + 8);
    const uint32_t crc = u8(at + 8 + length) << 24 | u8(at + 9 + length) << 16 |
                         u8(at + 10 + length) << 8 | u8(at + 11 + length);
    if (crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4) != crc)
      c.crcsGood = false;
    c.types.push_back(type);
    if (type == "IDAT") c.idat.insert(c.idat.end(), data, data + length);
    at += 12 + length;
  }
  return c;
}

// Inflates data as one zlib stream; false unless it ends exactly at the end
// of the data with a good checksum.
bool InflateWhole(const std::vector<uint8_t>& data, std::vector<uint8_t>* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  int r = Z_OK;
  std::vector<uint8_t> buffer(1 << 16);
  while (r == Z_OK) {
    z.next_out = buffer.data();
    z.avail_out = uInt(buffer.size());
    r = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), buffer.data(), z.next_out);
  }
  const bool whole = r == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

std::string RunCommand(const std::string& command) {
  const testsupport::CommandResult r = testsupport::RunShell(command);
  return r.exitCode == 0 ? r.out : "FAILED: " + r.out;
}

// ImageMagick's decoding as 16-bit RGBA samples, in the order of the image's
// own samples (gray repeated in R, G and B; alpha opaque when absent), made
// from the host values the file should hold.
std::vector<uint8_t> ExpectedRgba16(const HostImage& img) {
  const std::vector<uint8_t> file = ExpectedFileBytes(img);
  const int32_t planes = ImagePlanes(img);
  const size_t pixels = size_t(img.width) * size_t(img.height);
  std::vector<uint8_t> out;
  out.reserve(pixels * 8);
  auto sample = [&](size_t pixel, int32_t plane) -> uint16_t {
    const size_t i = pixel * size_t(planes) + size_t(plane);
    return img.depth == 8 ? uint16_t(file[i] * 257) : uint16_t(file[2 * i] << 8 | file[2 * i + 1]);
  };
  for (size_t p = 0; p < pixels; ++p) {
    uint16_t v[4];
    for (int32_t k = 0; k < 3; ++k) v[k] = sample(p, img.colorPlanes == 3 ? k : 0);
    v[3] = img.hasAlpha ? sample(p, img.colorPlanes) : 65535;
    for (uint16_t s : v) {  // asked for most significant byte first
      out.push_back(uint8_t(s >> 8));
      out.push_back(uint8_t(s));
    }
  }
  return out;
}

TEST_F(PngWriterTest, EveryLayoutReadsBackExactlyThroughLibpngZlibAndImageMagick) {
  for (const PngCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const HostImage img = MakeVariedImage(c);
    const std::string path = Path("w.png");
    apptest::WriteImageOrFail(path, img);

    // libpng's reader: the header as written and every stored sample.
    const LibpngRead r = ReadWithLibpng(path);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.width, png_uint_32(c.width));
    EXPECT_EQ(r.height, png_uint_32(c.height));
    EXPECT_EQ(r.bitDepth, c.depth);
    EXPECT_EQ(r.colorType, (c.colorPlanes == 3 ? PNG_COLOR_MASK_COLOR : 0) |
                               (c.alpha ? PNG_COLOR_MASK_ALPHA : 0));
    EXPECT_TRUE(r.bytes == ExpectedFileBytes(img));

    // The container: signature, IHDR first, IEND last, IDATs together, every
    // CRC good, and the image data one zlib stream of filtered rows.
    const std::string bytes = apptest::ReadText(path);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const Chunks chunks = ReadChunks(bytes);
    EXPECT_TRUE(chunks.crcsGood);
    ASSERT_GE(chunks.types.size(), 3u);
    EXPECT_EQ(chunks.types.front(), "IHDR");
    EXPECT_EQ(chunks.types.back(), "IEND");
    size_t idats = 0, firstIdat = 0, lastIdat = 0;
    for (size_t i = 0; i < chunks.types.size(); ++i)
      if (chunks.types[i] == "IDAT") {
        if (idats++ == 0) firstIdat = i;
        lastIdat = i;
      }
    EXPECT_EQ(lastIdat - firstIdat + 1, idats);
    if (c.manyStrips) {
      EXPECT_GT(idats, 1u) << "the case should cover joined strips";
    }
    std::vector<uint8_t> filtered;
    EXPECT_TRUE(InflateWhole(chunks.idat, &filtered));
    EXPECT_EQ(filtered.size(), size_t(c.height) * size_t(RowBytes(img) + 1));

    // The host program's own reader: the host values exactly.
    HostImage back;
    std::string error;
    ASSERT_TRUE(ReadImageFile(path, &back, &error)) << error;
    EXPECT_TRUE(back.pixels == img.pixels);

    // ImageMagick: no complaint, the layout, and every sample.
    const std::string info = RunCommand("identify -verbose " + apptest::Quote(path) + " 2>&1");
    EXPECT_EQ(info.find("FAILED"), std::string::npos) << info;
    EXPECT_EQ(info.find("arning"), std::string::npos) << info;
    EXPECT_NE(info.find("Geometry: " + std::to_string(c.width) + "x" + std::to_string(c.height)),
              std::string::npos);
    const std::string raw = RunCommand("convert " + apptest::Quote(path) + " -endian MSB -depth 16 rgba:- 2>&1");
    const std::vector<uint8_t> expected = ExpectedRgba16(img);
    ASSERT_EQ(raw.size(), expected.size()) << raw.substr(0, 200);
    EXPECT_TRUE(std::memcmp(raw.data(), expected.data(), raw.size()) == 0);
  }
}

// The same image written twice gives the same bytes, however the threads ran.
TEST_F(PngWriterTest, OutputDoesNotDependOnHowTheStripsWereScheduled) {
  const HostImage img = MakeVariedImage(kCases[5]);
  apptest::WriteImageOrFail(Path("a.png"), img);
  for (int i = 0; i < 3; ++i) {
    apptest::WriteImageOrFail(Path("b.png"), img);
    EXPECT_EQ(apptest::ReadText(Path("a.png")), apptest::ReadText(Path("b.png")));
  }
}

const PngCase kTiffCases[] = {
    {"1x1 gray 8", 1, 1, 1, false, 8, false},
    {"1x1 RGBA float", 1, 1, 3, true, 32, false},
    {"odd RGB 16", 7, 5, 3, false, 16, false},
    {"tall 1 wide gray 16", 1, 16000, 1, false, 16, false},
    {"odd RGB 8, strips", 701, 401, 3, false, 8, true},
    {"RGBA 16, strips", 333, 301, 3, true, 16, true},
    {"gray+alpha float, strips", 257, 401, 1, true, 32, true},
    {"RGB float, strips", 301, 211, 3, false, 32, true},
};

uint32_t TiffStrips(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return 0;
  const uint32_t strips = TIFFNumberOfStrips(tif);
  TIFFClose(tif);
  return strips;
}

TEST_F(PngWriterTest, EveryTiffLayoutReadsBackExactlyThroughLibtiffAndImageMagick) {
  for (const PngCase& c : kTiffCases) {
    SCOPED_TRACE(c.name);
    const HostImage img = MakeVariedImage(c);
    const std::string path = Path("w.tif");
    apptest::WriteImageOrFail(path, img);
    if (c.manyStrips) {
      EXPECT_GT(TiffStrips(path), 1u) << "the case should cover several strips";
    }

    // libtiff, through the host program's reader: every value, bit for bit
    // (floats included).
    HostImage back;
    std::string error;
    ASSERT_TRUE(ReadImageFile(path, &back, &error)) << error;
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_EQ(back.depth, c.depth);
    EXPECT_TRUE(back.pixels == img.pixels);

    const std::string info = RunCommand("identify -verbose " + apptest::Quote(path) + " 2>&1");
    EXPECT_EQ(info.find("FAILED"), std::string::npos) << info;
    EXPECT_EQ(info.find("arning"), std::string::npos) << info;
    EXPECT_NE(info.find("Geometry: " + std::to_string(c.width) + "x" + std::to_string(c.height)),
              std::string::npos);
    if (c.depth == 32) continue;  // ImageMagick's 16-bit quanta cannot hold floats exactly
    const std::string raw =
        RunCommand("convert " + apptest::Quote(path) + " -endian MSB -depth 16 rgba:- 2>&1");
    const std::vector<uint8_t> expected = ExpectedRgba16(img);
    ASSERT_EQ(raw.size(), expected.size()) << raw.substr(0, 200);
    EXPECT_TRUE(std::memcmp(raw.data(), expected.data(), raw.size()) == 0);
  }
}

// A write that fails part-way (a full device) is reported, small or in strips.
TEST_F(PngWriterTest, AFullDeviceIsAnError) {
  for (const PngCase& c : {kCases[2], kCases[6]}) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(WritePngFile("/dev/full", MakeVariedImage(c), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(WriteTiffFile("/dev/full", MakeVariedImage(c), &error));
    EXPECT_NE(error.find("cannot"), std::string::npos) << error;  // libtiff fails on the header
  }
}

// An image without pixels is refused rather than written as a broken file.
TEST_F(PngWriterTest, AnImageWithoutPixelsIsRefused) {
  HostImage empty = MakeVariedImage(kCases[2]);
  empty.height = 0;
  std::string error;
  EXPECT_FALSE(WritePngFile(Path("e.png"), empty, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(WriteTiffFile(Path("e.tif"), empty, &error));
  EXPECT_FALSE(error.empty());
  HostImage shortStore = MakeVariedImage(kCases[5]);
  shortStore.pixels.resize(shortStore.pixels.size() / 2);
  EXPECT_FALSE(WritePngFile(Path("s.png"), shortStore, &error));
  EXPECT_FALSE(WriteTiffFile(Path("s.tif"), shortStore, &error));
}

}  // namespace
