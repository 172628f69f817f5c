// What the filter leaves alone comes out as it went in, value for value, through
// the real program and plug-in over real files: the picture above the water
// and everything outside the selection, at every depth, gray and colour, with
// and without transparency. The water itself still changes.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "app_test_support.h"

namespace {

using apptest::RunHost;

// The value of element i as the file holds it: 16-bit images by their file
// values (0..65535), floats by their bits.
uint32_t FileElement(const HostImage& image, size_t i) {
  if (image.depth == 8) return image.pixels[i];
  if (image.depth == 16)
    return image.fileValues16 && i < image.fileValues16->size() ? (*image.fileValues16)[i] : 0xFFFFFFFFu;
  uint32_t bits;
  std::memcpy(&bits, image.pixels.data() + 4 * i, 4);
  return bits;
}

// 4-pixel stripes of two levels, 28 and 228 in 8 bits (odd values in 16 bits,
// which the host's 0..32768 scale cannot hold); the transparency plane steps
// through 255, 128 and 40 by rows of stripes, so alpha is checked too.
HostImage Stripes(int32_t width, int32_t height, int32_t colours, bool alpha, int32_t depth) {
  HostImage img = testsupport::BlankHostImage(width, height, colours, alpha, depth);
  const int32_t planes = ImagePlanes(img);
  static constexpr uint16_t kAlpha8[3] = {255, 128, 40};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t p = 0; p < planes; ++p) {
        const size_t i = (size_t(y) * width + x) * planes + p;
        // Colour planes are shifted against each other so RGB is not gray.
        uint32_t v8 = ((x + 2 * p) / 4) % 2 ? 228 : 28;
        if (alpha && p == colours) v8 = kAlpha8[(y / 4) % 3];
        if (depth == 8) img.pixels[i] = uint8_t(v8);
        else if (depth == 16) reinterpret_cast<uint16_t*>(img.pixels.data())[i] = uint16_t(v8 * 257 + 1);
        else reinterpret_cast<float*>(img.pixels.data())[i] = float(v8) / 255.0f;
      }
  MapFileToHost16(img);  // 16 bits: the values above are file values
  return img;
}

class UnchangedPixels : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    const std::string settings = Path("settings");
    ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
    UseSettingsDir(settings);
  }

  // Filters `input` (written to a file first) and reads the result back.
  HostImage Filter(const HostImage& input, const std::string& name,
                   const std::vector<std::string>& options) {
    const std::string ext = input.depth == 32 ? ".tif" : ".png";
    apptest::WriteImageOrFail(Path(name + ext), input);
    std::vector<std::string> args = {"apply", "--quiet", Path(name + ext), "-o",
                                     Path(name + "-out" + ext), "--set", "horizon float=50"};
    args.insert(args.end(), options.begin(), options.end());
    apptest::HostResult r = RunHost(args, dir_);
    HostImage out;
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    std::string error;
    EXPECT_TRUE(ReadImageFile(Path(name + "-out" + ext), &out, &error)) << name << ": " << error;
    return out;
  }

  // A mask that leaves the left half of the image out.
  std::string HalfMask(int32_t width, int32_t height) {
    HostImage mask = testsupport::BlankHostImage(width, height, 1, false, 8);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = width / 2; x < width; ++x) mask.pixels[size_t(y) * width + x] = 255;
    const std::string path = Path("mask-" + std::to_string(width) + ".png");
    apptest::WriteImageOrFail(path, mask);
    return path;
  }
};

struct Layout {
  int32_t depth, colours;
  bool alpha;
};

TEST_F(UnchangedPixels, AboveTheWaterAndOutsideTheSelectionEveryValueStays) {
  constexpr int32_t kWidth = 64, kHeight = 48;
  const int32_t skyRows = kHeight * 45 / 100, waterFrom = kHeight * 60 / 100;
  const std::string mask = HalfMask(kWidth, kHeight);
  for (const Layout l : {Layout{8, 1, false}, Layout{8, 3, false}, Layout{8, 1, true},
                         Layout{8, 3, true}, Layout{16, 1, false}, Layout{16, 3, false},
                         Layout{16, 1, true}, Layout{16, 3, true}, Layout{32, 1, false},
                         Layout{32, 3, false}, Layout{32, 1, true}, Layout{32, 3, true}}) {
    for (const bool masked : {false, true}) {
      const HostImage in = Stripes(kWidth, kHeight, l.colours, l.alpha, l.depth);
      const std::string name = DescribeImage(in) + (masked ? " masked" : "");
      SCOPED_TRACE(name);
      const HostImage out =
          Filter(in, "in" + std::to_string(l.depth) + std::to_string(l.colours) +
                         (l.alpha ? "a" : "") + (masked ? "m" : ""),
                 masked ? std::vector<std::string>{"--mask", mask} : std::vector<std::string>{});
      ASSERT_EQ(out.width, kWidth);
      ASSERT_EQ(out.depth, l.depth);
      ASSERT_EQ(ImagePlanes(out), ImagePlanes(in));
      const int32_t planes = ImagePlanes(in);
      int64_t changedSky = 0, changedOutside = 0, changedWater = 0, water = 0;
      for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
          bool differs = false;
          for (int32_t p = 0; p < planes; ++p) {
            const size_t i = (size_t(y) * kWidth + x) * planes + p;
            differs = differs || FileElement(in, i) != FileElement(out, i);
          }
          const bool selected = !masked || x >= kWidth / 2;
          if (!selected) changedOutside += differs;
          else if (y < skyRows) changedSky += differs;
          else if (y >= waterFrom) {
            changedWater += differs;
            ++water;
          }
        }
      EXPECT_EQ(changedSky, 0) << "pixels above the water changed";
      EXPECT_EQ(changedOutside, 0) << "pixels outside the selection changed";
      EXPECT_GT(changedWater, water / 4) << "the water hardly changed the picture";
    }
  }
}

TEST_F(UnchangedPixels, EverySixteenBitValueSurvivesARunThatLeavesItAlone) {
  // 256 x 256 gray: every value 0..65535 once.
  HostImage in = testsupport::BlankHostImage(256, 256, 1, false, 16);
  ASSERT_FALSE(in.pixels.empty());
  for (uint32_t v = 0; v < 65536; ++v) reinterpret_cast<uint16_t*>(in.pixels.data())[v] = uint16_t(v);
  MapFileToHost16(in);

  const HostImage nothing = testsupport::BlankHostImage(256, 256, 1, false, 8);  // all 0: nothing selected
  apptest::WriteImageOrFail(Path("nothing.png"), nothing);

  const HostImage out = Filter(in, "all", {"--mask", Path("nothing.png")});
  int32_t lost = 0;
  for (uint32_t v = 0; v < 65536; ++v) lost += FileElement(out, v) != v;
  EXPECT_EQ(lost, 0) << "of 65536 values";

  // Without a mask the rows above the water stay too.
  const HostImage full = Filter(in, "all-unmasked", {});
  int32_t changedSky = 0, changedWater = 0;
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint32_t row = v / 256;
    if (row < 115) changedSky += FileElement(full, v) != v;
    if (row >= 154) changedWater += FileElement(full, v) != v;
  }
  EXPECT_EQ(changedSky, 0);
  EXPECT_GT(changedWater, 256 * 40);
}

TEST_F(UnchangedPixels, SixteenBitFilesKeepTheirValuesWhereTheHostValueStaysAndMapAnotherBack) {
  for (const char* ext : {".png", ".tif"}) {
    SCOPED_TRACE(ext);
    HostImage in = testsupport::BlankHostImage(256, 256, 1, false, 16);
    ASSERT_FALSE(in.pixels.empty());
    for (uint32_t v = 0; v < 65536; ++v) reinterpret_cast<uint16_t*>(in.pixels.data())[v] = uint16_t(v);
    MapFileToHost16(in);
    apptest::WriteImageOrFail(Path(std::string("a") + ext), in);

    std::string error;
    HostImage copy;
    ASSERT_TRUE(ReadImageFile(Path(std::string("a") + ext), &copy, &error)) << error;
    // Two host values changed: they go back by the scale, not to the old file values.
    uint16_t* host = reinterpret_cast<uint16_t*>(copy.pixels.data());
    host[1001] = uint16_t(host[1001] + 1);
    host[40001] = 0;
    apptest::WriteImageOrFail(Path(std::string("b") + ext), copy);

    HostImage out;
    ASSERT_TRUE(ReadImageFile(Path(std::string("b") + ext), &out, &error)) << error;
    int32_t lost = 0;
    for (uint32_t v = 0; v < 65536; ++v)
      if (v != 1001 && v != 40001) lost += FileElement(out, v) != v;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(FileElement(out, 1001), HostToFile16(FileToHost16(1001) + 1));
    EXPECT_EQ(FileElement(out, 40001), 0u);
  }
}

TEST_F(UnchangedPixels, GluesThatGiveThePictureBackKeepItsValuesOthersChangeIt) {
  const HostImage in = Stripes(64, 48, 3, false, 8);
  const size_t skyElements = size_t(64) * 21 * 3;
  auto skyChanged = [&](const HostImage& out) {
    size_t n = 0;
    for (size_t i = 0; i < skyElements; ++i) n += FileElement(in, i) != FileElement(out, i);
    return n;
  };
  // Lighten and darken of the picture with itself is the picture, through
  // the blend's 15-bit arithmetic.
  EXPECT_EQ(skyChanged(Filter(in, "lighten", {"--set", "glue=lighten"})), 0u);
  EXPECT_EQ(skyChanged(Filter(in, "darken", {"--set", "glue=darken"})), 0u);
  // The flat style's picture above the offset line alike.
  EXPECT_EQ(skyChanged(Filter(in, "flat", {"--set", "water style=1"})), 0u);
  // Multiply darkens the sky as well: that is the glue's doing.
  EXPECT_GT(skyChanged(Filter(in, "multiply", {"--set", "glue=multiply"})), skyElements / 4);
}

}  // namespace
