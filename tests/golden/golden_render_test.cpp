// Golden renders: fixed scenes through the real host program and the real
// plug-in, compared sample for sample with the images committed beside this
// file. Every build type (Debug with or without sanitizers, RelWithDebInfo,
// Release) must meet the same images, so a difference between optimisation
// levels, an uninitialised read or a code path chosen by build type shows up
// here as a failure in one of the builds.
//
// The scene is scene.png (128 x 80, made once from samples/mountains.png);
// the 32-bit float and 16-bit gray inputs are derived from it here with
// integer arithmetic and written with libtiff directly. Images are read back
// with libpng and libtiff directly, not through the host's own readers, and
// compared in file values (every bit of a float).
//
// When a change of the renderer alters the pictures on purpose, regenerate
// the golden images with
//
//   NUVRA_UPDATE_GOLDEN=1 build/nuvra_golden_tests
//
// (any build folder; it rewrites tests/golden/*-golden.*), look at them, and
// commit them with the change.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_scratch.h"

namespace {

const std::string kGoldenDir = std::string(NUVRA_SOURCE_DIR) + "/tests/golden/";

// An image's samples in file values: 8-bit, 16-bit or 32-bit float, stored
// as doubles (exact for all three) and as their bit patterns.
struct Samples {
  uint32_t width = 0, height = 0, channels = 0, bits = 0;
  bool isFloat = false;
  std::vector<double> values;
  std::vector<uint32_t> patterns;
  std::string error;

  void Add(double v, uint32_t pattern) {
    values.push_back(v);
    patterns.push_back(pattern);
  }
};

Samples ReadTiff(const std::string& path) {
  Samples s;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) {
    s.error = "cannot open " + path;
    return s;
  }
  uint16_t spp = 0, bits = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  s.channels = spp;
  s.bits = bits;
  s.isFloat = format == SAMPLEFORMAT_IEEEFP;
  if (planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tif) || !(bits == 8 || bits == 16 || bits == 32) ||
      (bits == 32) != s.isFloat) {
    s.error = path + ": a layout this test does not read";
    TIFFClose(tif);
    return s;
  }
  std::vector<uint8_t> row(TIFFScanlineSize(tif));
  const size_t n = size_t(s.width) * spp;
  for (uint32_t y = 0; y < s.height && s.error.empty(); ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
      s.error = path + ": unreadable row " + std::to_string(y);
      break;
    }
    for (size_t i = 0; i < n; ++i) {
      if (bits == 8) {
        s.Add(row[i], row[i]);
      } else if (bits == 16) {
        uint16_t v;
        std::memcpy(&v, &row[2 * i], 2);
        s.Add(v, v);
      } else {
        float f;
        uint32_t u;
        std::memcpy(&f, &row[4 * i], 4);
        std::memcpy(&u, &row[4 * i], 4);
        s.Add(f, u);
      }
    }
  }
  TIFFClose(tif);
  return s;
}

Samples ReadPng(const std::string& path) {
  Samples s;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    s.error = "cannot open " + path;
    return s;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    s.error = path + ": not a readable PNG";
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return s;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  const int colourType = png_get_color_type(png, info);
  s.width = png_get_image_width(png, info);
  s.height = png_get_image_height(png, info);
  s.channels = png_get_channels(png, info);
  s.bits = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE || !(s.bits == 8 || s.bits == 16)) {
    s.error = path + ": a layout this test does not read";
  } else {
    png_bytepp rows = png_get_rows(png, info);
    const size_t n = size_t(s.width) * s.channels;
    for (uint32_t y = 0; y < s.height; ++y)
      for (size_t i = 0; i < n; ++i) {
        const uint32_t v = s.bits == 8 ? rows[y][i] : uint32_t(rows[y][2 * i] << 8 | rows[y][2 * i + 1]);
        s.Add(v, v);
      }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return s;
}

Samples ReadImage(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  return ext == ".png" ? ReadPng(path) : ReadTiff(path);
}

// Writes an uncompressed TIFF of 16-bit or 32-bit float samples.
bool WriteTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t channels,
               bool isFloat, const std::vector<uint8_t>& data) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  const uint16_t bits = isFloat ? 32 : 16;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  const size_t rowBytes = size_t(width) * channels * bits / 8;
  bool ok = true;
  std::vector<uint8_t> row(rowBytes);
  for (uint32_t y = 0; y < height && ok; ++y) {
    std::memcpy(row.data(), &data[y * rowBytes], rowBytes);
    ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
  }
  TIFFClose(tif);
  return ok;
}

// The scene as 32-bit float RGB (value / 255) and as 16-bit gray (the
// Rec. 601 luma, 0..65535).
void WriteDerivedInputs(const Samples& scene, const std::string& floatPath,
                        const std::string& grayPath) {
  ASSERT_EQ(scene.channels, 3u);
  ASSERT_EQ(scene.bits, 8u);
  const size_t pixels = size_t(scene.width) * scene.height;
  std::vector<uint8_t> rgb(pixels * 3 * 4), gray(pixels * 2);
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t r = uint32_t(scene.values[3 * i]), g = uint32_t(scene.values[3 * i + 1]),
                   b = uint32_t(scene.values[3 * i + 2]);
    for (int c = 0; c < 3; ++c) {
      const float f = float(scene.values[3 * i + c]) / 255.0f;
      std::memcpy(&rgb[(3 * i + c) * 4], &f, 4);
    }
    const uint32_t luma = 299 * r + 587 * g + 114 * b;  // 0 .. 255000
    const uint16_t v = uint16_t((uint64_t(luma) * 65535 + 127500) / 255000);
    std::memcpy(&gray[2 * i], &v, 2);
  }
  ASSERT_TRUE(WriteTiff(floatPath, scene.width, scene.height, 3, true, rgb));
  ASSERT_TRUE(WriteTiff(grayPath, scene.width, scene.height, 1, false, gray));
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct GoldenCase {
  const char* name;    // the test's name
  const char* input;   // scene.png, scene-f32.tif or scene-g16.tif
  std::vector<std::string> options;
  const char* golden;  // file under tests/golden/
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// The differences of two images, described for the failure message; empty
// when every sample is the same.
std::string Differences(const Samples& want, const Samples& got) {
  if (want.width != got.width || want.height != got.height || want.channels != got.channels ||
      want.bits != got.bits || want.isFloat != got.isFloat)
    return "the layout differs: golden " + std::to_string(want.width) + "x" +
           std::to_string(want.height) + "x" + std::to_string(want.channels) + " at " +
           std::to_string(want.bits) + " bits, rendered " + std::to_string(got.width) + "x" +
           std::to_string(got.height) + "x" + std::to_string(got.channels) + " at " +
           std::to_string(got.bits) + " bits";
  size_t count = 0, first = 0, inRowZero = 0;
  double largest = 0;
  const size_t perRow = size_t(want.width) * want.channels;
  for (size_t i = 0; i < want.patterns.size(); ++i) {
    if (want.patterns[i] == got.patterns[i]) continue;
    if (count++ == 0) first = i;
    if (i < perRow) ++inRowZero;
    const double d = std::fabs(want.values[i] - got.values[i]);
    if (!(d <= largest)) largest = d;  // a NaN stays
  }
  if (count == 0) return std::string();
  char text[256];
  std::snprintf(text, sizeof text,
                "%zu of %zu samples differ (%zu in row 0), by up to %g; the first at x %zu, "
                "y %zu, channel %zu: golden %.9g, rendered %.9g",
                count, want.patterns.size(), inRowZero, largest, (first % perRow) / want.channels,
                first / perRow, first % want.channels, want.values[first], got.values[first]);
  return text;
}

class GoldenRender : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRender, MatchesTheCommittedImage) {
  const GoldenCase& c = GetParam();
  const std::string dir = testsupport::ScratchFolder() + "/" + c.name;
  ASSERT_TRUE(std::filesystem::create_directories(dir));
  const Samples scene = ReadPng(kGoldenDir + "scene.png");
  ASSERT_EQ(scene.error, "");
  std::string input = kGoldenDir + c.input;
  if (std::string(c.input) != "scene.png") {
    WriteDerivedInputs(scene, dir + "/scene-f32.tif", dir + "/scene-g16.tif");
    input = dir + "/" + c.input;
  }

  // A settings folder of the case's own: no run sees the settings of another.
  const std::string output = dir + "/out" + std::filesystem::path(c.golden).extension().string();
  std::string command = "NUVRA_SETTINGS_DIR=";
  command.append(Quote(dir + "/settings")).append(" ").append(Quote(NUVRA_TEST_HOST));
  command.append(" apply ").append(Quote(input)).append(" -o ").append(Quote(output));
  command.append(" -q --plugin ").append(Quote(NUVRA_TEST_PLUGIN));
  for (const std::string& o : c.options) command.append(" ").append(Quote(o));
  command.append(" >").append(Quote(dir + "/log")).append(" 2>&1 </dev/null");
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  const Samples got = ReadImage(output);
  ASSERT_EQ(got.error, "");
  const std::string goldenPath = kGoldenDir + c.golden;
  if (const char* update = std::getenv("NUVRA_UPDATE_GOLDEN"); update && update[0] == '1') {
    std::filesystem::copy_file(output, goldenPath,
                               std::filesystem::copy_options::overwrite_existing);
    std::printf("updated %s\n", goldenPath.c_str());
  }
  const Samples want = ReadImage(goldenPath);
  ASSERT_EQ(want.error, "") << "regenerate with NUVRA_UPDATE_GOLDEN=1 (see the file's header)";

  // The render changed the picture below the horizon: the golden is no copy
  // of the input.
  const Samples in = ReadImage(input);
  ASSERT_EQ(in.error, "");
  ASSERT_EQ(in.values.size(), got.values.size());
  size_t changedBelow = 0;
  const size_t lower = in.values.size() * 3 / 4;
  for (size_t i = lower; i < in.values.size(); ++i) changedBelow += in.patterns[i] != got.patterns[i];
  EXPECT_GT(changedBelow, (in.values.size() - lower) / 2);

  EXPECT_EQ(Differences(want, got), "")
      << c.golden << ": if the change is meant, regenerate with NUVRA_UPDATE_GOLDEN=1 (see the "
                     "file's header)";
}

const GoldenCase kCases[] = {
    {"DefaultLookFloatRgb", "scene-f32.tif", {}, "default-f32-golden.tif"},
    {"DefaultLook8BitRgb", "scene.png", {}, "default-8-golden.png"},
    {"FlatStyle8BitRgb", "scene.png", {"--set", "water style=1"}, "flat-8-golden.png"},
    {"OverlaySpinLowHorizon16BitGray",
     "scene-g16.tif",
     {"--set", "glue=GL12", "--set", "spin=20", "--set", "horizon float=62"},
     "overlay-spin-g16-golden.tif"},
};

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenRender, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
