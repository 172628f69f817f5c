// Documents written by the writer, read back by ImageMagick: the composite
// and the layer at the right size and depth, and the layer's pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/JpegMetadata.h"
#include "imaging/TiledImage.h"
#include "output/PsdSections.h"
#include "output/psd_test_reader.h"
#include "support/processes.h"

namespace {

// Both programs are needed, identify to list the images and convert to extract pixels. The shell
// answers 0 only when both lookups succeed.
bool HaveImageMagick() {
  return std::system("command -v identify >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") == 0;
}

// Runs a command; answers its standard output, and whether it exited with 0
// and wrote nothing to standard error.
bool RunCommand(const std::string& command, std::string* out) {
  // Standard error gets a file of its own, so that it does not mix with the output the caller
  // compares. The redirection is appended to the text, so it covers just the last command of a
  // list or pipe.
  const std::string errPath = testing::TempDir() + "nuvra_psd_im_err_" + std::to_string(getpid());
  const testsupport::CommandResult r = testsupport::RunShell(command + " 2>" + errPath);
  *out = r.out;
  const std::vector<uint8_t> err = psdtest::ReadBytes(errPath);
  std::remove(errPath.c_str());
  // A warning counts as a failure even when the command exits with 0.
  if (!err.empty()) ADD_FAILURE() << command << ": " << std::string(err.begin(), err.end());
  return r.exitCode == 0 && err.empty();
}

// The depth is kept as text because it goes into the file name, the test's name, the expected
// identify output and the -depth option.
struct Case {
  int32_t bytesPerChannel;
  const char* depth;
};

class PsdImageMagick : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(PsdImageMagick, SeesTheCompositeAndTheLayerAndExtractsTheLayer) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const Case c = GetParam();
  const int32_t w = 40, h = 30;
  TiledImage image{};
  ASSERT_TRUE(InitTiledImage(&image, w, h, PsdPixelFormat(c.bytesPerChannel), EdgeClamp));
  // Red runs with x, green with y, blue fixed; the right half is transparent.
  auto value8 = [](int32_t x, int32_t y, int k) { return k == 0 ? 6 * x : k == 1 ? 8 * y : k == 2 ? 77 : (x < 20 ? 255 : 0); };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (c.bytesPerChannel == 1) {
        WriteTexelRgba8(x, y, &image, 0, uint8_t(value8(x, y, 0)), uint8_t(value8(x, y, 1)),
                        uint8_t(value8(x, y, 2)), uint8_t(value8(x, y, 3)));
      } else {
        uint16_t v[4];
        // Sixteen-bit samples run from 0 to 32768 here: 255 becomes 32768, and 77 becomes 9894
        // because the division drops its remainder.
        for (int k = 0; k < 4; ++k) v[k] = uint16_t(value8(x, y, k) * 32768 / 255);
        WriteTexelRgba16(x, y, &image, 0, v);
      }
    }

  // The metadata below points into these two vectors, so they have to outlive the write.
  const std::vector<uint8_t> iptc = BuildIptcRecord(TodayUtc());
  const std::vector<uint8_t> exif = BuildExifTiff();
  KeywordList keywords{};
  AddKeyword(keywords, "screen");
  const PsdMetadata meta{iptc.data(), int32_t(iptc.size()), exif.data(), int32_t(exif.size()),
                         nullptr, 0, &keywords, kMakerWebAddress};
  const std::string base = testing::TempDir() + "nuvra_psd_im_" + std::to_string(getpid()) + "_" + c.depth;
  const std::string path = base + ".psd";
  PsdFile file;
  ASSERT_TRUE(OpenPsdFile(path.c_str(), file));
  const PsdOptions options{4, 1, w, h, 6, c.bytesPerChannel};
  // With no render callback the layer holds the image just as it was filled above.
  EXPECT_EQ(WritePsdDocument(file, options, meta, PsdLayerSource{&image, nullptr, nullptr}), 0);
  EXPECT_EQ(FinishPsdFile(file), 0);

  std::string out;
  // One line per image in the file: index, width, height and depth. Image 0 is the composite and
  // image 1 the layer.
  EXPECT_TRUE(RunCommand("identify -format '%p %w %h %z\\n' '" + path + "'", &out));
  const std::string d = c.depth;
  EXPECT_EQ(out, "0 40 30 " + d + "\n1 40 30 " + d + "\n");

  // The layer as raw RGBA samples at the document's depth, big-endian.
  const std::string raw = base + ".rgba";
  EXPECT_TRUE(RunCommand("convert '" + path + "[1]' -depth " + d + " -endian MSB 'rgba:" + raw + "'", &out));
  const std::vector<uint8_t> layer = psdtest::ReadBytes(raw);
  const size_t sample = size_t(c.bytesPerChannel);
  // The indexing below relies on this size; at 16 bits it is 40 * 30 * 4 * 2 = 9600 bytes.
  ASSERT_EQ(layer.size(), size_t(w) * h * 4 * sample);
  int mismatches = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) {
        const size_t i = ((size_t(y) * w + x) * 4 + k) * sample;
        uint32_t expected = uint32_t(value8(x, y, k));
        uint32_t got = layer[i];
        if (sample == 2) {
          const uint32_t v = expected * 32768 / 255;
          // Stored samples are doubled, but 2 * 32768 would not fit in 16 bits, so full scale
          // becomes 65535. The value 77 goes from 9894 to 19788.
          expected = v >= 32768 ? 65535 : 2 * v;
          got = psdtest::BigU16(layer, i);
        }
        if (k < 3 && value8(x, y, 3) == 0) continue;  // colour under zero alpha is free
        // Each mismatch is counted, but just the first four are printed, so a wholly wrong layer
        // does not flood the log.
        if (got != expected && ++mismatches < 5)
          ADD_FAILURE() << "layer (" << x << ", " << y << ") channel " << k << ": " << got
                        << " != " << expected;
      }
  EXPECT_EQ(mismatches, 0);

  // The composite shows the checkerboard under the transparent half.
  auto compositePixel = [&](int32_t x, int32_t y) {
    std::string ignored;
    EXPECT_TRUE(RunCommand("convert '" + path + "[0]' -depth " + d + " -endian MSB -crop 1x1+" +
                               std::to_string(x) + "+" + std::to_string(y) + " 'rgb:" + raw + "'",
                           &ignored));
    const std::vector<uint8_t> bytes = psdtest::ReadBytes(raw);
    std::vector<uint32_t> rgb;
    for (size_t i = 0; i + sample <= bytes.size(); i += sample)
      rgb.push_back(sample == 2 ? psdtest::BigU16(bytes, i) : bytes[i]);
    return rgb;
  };
  auto wide = [&](uint32_t v8) {
    if (sample == 1) return v8;
    const uint32_t v = v8 * 32768 / 255;
    return v >= 32768 ? 65535u : 2 * v;
  };
  // The 16-bit grey is 204 * 128 = 26112, stored doubled as 52224. wide(204) would give 52428
  // instead, so the value is spelled out.
  const uint32_t grey = sample == 1 ? 204 : 2 * 26112;
  // Column 24 is in the transparent half, and (24 ^ 0) & 8 is not zero, which selects the grey
  // square. The next pixel is opaque: 6 * 5 = 30 and 8 * 3 = 24.
  EXPECT_EQ(compositePixel(24, 0), (std::vector<uint32_t>{grey, grey, grey}));
  EXPECT_EQ(compositePixel(5, 3), (std::vector<uint32_t>{wide(30), wide(24), wide(77)}));

  std::remove(raw.c_str());
  std::remove(path.c_str());
  FreeTiles(&image);
}

INSTANTIATE_TEST_SUITE_P(Depths, PsdImageMagick,
                         testing::Values(Case{1, "8"}, Case{2, "16"}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string("Bits") + info.param.depth;
                         });
