// The host program with the real plug-in: "nuvra apply ... --psd FILE.psd"
// writes the output image and, at the input's depth, a layered PSD file that
// holds the same rendered look.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/app_test_support.h"
#include "output/psd_test_reader.h"

namespace {

class PsdHost : public testsupport::ScratchFolderTest {
 protected:
  // Runs the host; skips while the host program does not pass the PSD keys on.
  apptest::HostResult Apply(const std::vector<std::string>& args) {
    apptest::HostResult r = apptest::RunHost(args, dir_);
    if (r.err.find("takes no PSD output keys yet") != std::string::npos)
      skipped_ = true;
    return r;
  }
  bool skipped_ = false;
};

// The layer's colour channel k at pixel i, on a 0..1 scale.
double LayerValue(const psdtest::Document& d, int k, size_t i) {
  const std::vector<uint8_t>& v = d.layers[0].channels[k].data;
  if (d.depth == 8) return v[i] / 255.0;
  if (d.depth == 16) return psdtest::BigU16(v, 2 * i) / 65535.0;
  const uint32_t bits = psdtest::BigU32(v, 4 * i);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

double HostValue(const HostImage& img, size_t element) {
  if (img.depth == 8) return img.pixels[element] / 255.0;
  if (img.depth == 16) return reinterpret_cast<const uint16_t*>(img.pixels.data())[element] / 32768.0;
  return reinterpret_cast<const float*>(img.pixels.data())[element];
}

}  // namespace

TEST_F(PsdHost, WritesTheLookAtTheInputsDepthBesideTheOutputImage) {
  struct Case {
    int32_t depth;
    const char* extension;
  };
  for (const Case c : {Case{8, ".png"}, Case{16, ".png"}, Case{32, ".tif"}}) {
    SCOPED_TRACE(c.depth);
    const std::string in = Path("in" + std::to_string(c.depth) + c.extension);
    const std::string out = Path("out" + std::to_string(c.depth) + c.extension);
    const std::string psd = Path("look" + std::to_string(c.depth) + ".psd");
    apptest::WriteImageOrFail(in, apptest::MakeImage(48, 32, 3, false, c.depth));
    const apptest::HostResult r = Apply({"apply", in, "-o", out, "--psd", psd, "-q"});
    if (skipped_) GTEST_SKIP() << "the host program does not pass the PSD keys on yet";
    ASSERT_EQ(r.exitCode, 0) << r.err;

    HostImage result;
    std::string why;
    ASSERT_TRUE(ReadImageFile(out, &result, &why)) << why;
    const psdtest::Document d = psdtest::ParsePsd(psdtest::ReadBytes(psd));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.depth, c.depth);
    EXPECT_EQ(d.width, 48u);
    EXPECT_EQ(d.height, 32u);
    ASSERT_EQ(d.layers.size(), 1u);
    EXPECT_EQ(d.layers[0].name, "layer 1");
    // The layer is the output image's look, up to the rounding of the two
    // compositing paths.
    double worst = 0;
    for (size_t i = 0; i < size_t(48 * 32); ++i)
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::fabs(LayerValue(d, k + 1, i) - HostValue(result, i * 3 + k)));
    EXPECT_LT(worst, 4.0 / 255.0);
  }
}

TEST_F(PsdHost, TheSizeOptionFollowsTheSizeRule) {
  const std::string in = Path("in.png");
  apptest::WriteImageOrFail(in, apptest::MakeImage(30, 20, 3, false, 8));
  struct Case {
    const char* size;
    uint32_t w, h;
  };
  for (const Case c : {Case{"45x12", 45, 12}, Case{"1x40000", 2, 30000}}) {
    SCOPED_TRACE(c.size);
    const std::string psd = Path(std::string("sized") + c.size + ".psd");
    const apptest::HostResult r =
        Apply({"apply", in, "-o", Path("out.png"), "--psd", psd, "--psd-size", c.size, "-q"});
    if (skipped_) GTEST_SKIP() << "the host program does not pass the PSD keys on yet";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const psdtest::Document d = psdtest::ParsePsd(psdtest::ReadBytes(psd));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.width, c.w);
    EXPECT_EQ(d.height, c.h);
    EXPECT_EQ(d.layers[0].right, int32_t(c.w));
  }
}
