// The writer around the real offline render: a small host image loaded into
// the source image, the look rendered into the offline image between the
// layer records and the channel data, and the progress of the render shown
// on the host's bar.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "host/RunSteps.h"
#include "output/PsdWriter.h"
#include "output/psd_test_reader.h"
#include "render/RenderDrivers.h"
#include "render/WorkingBuffers.h"
#include "support/in_process_host.h"

namespace {

struct Case {
  int16_t mode;
  int32_t depth;
  int32_t psdWidth, psdHeight;
};

class PsdRender : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(PsdRender, RendersTheLookIntoTheLayerAndTheComposite) {
  const Case c = GetParam();
  const int32_t w = 64, h = 48;
  testsupport::InProcessHost host(w, h, 3, c.mode, c.depth);
  // A picture that is not flat: red across, green down.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (c.depth == 8) {
        testsupport::SetPixel<uint8_t>(host.image, x, y, 0, uint8_t(4 * x));
        testsupport::SetPixel<uint8_t>(host.image, x, y, 1, uint8_t(5 * y));
        testsupport::SetPixel<uint8_t>(host.image, x, y, 2, 90);
      } else if (c.depth == 32) {
        testsupport::SetPixel<float>(host.image, x, y, 0, float(x) / 64.0f);
        testsupport::SetPixel<float>(host.image, x, y, 1, float(y) / 48.0f);
        testsupport::SetPixel<float>(host.image, x, y, 2, 0.35f);
      } else {
        testsupport::SetPixel<uint16_t>(host.image, x, y, 0, uint16_t(500 * x));
        testsupport::SetPixel<uint16_t>(host.image, x, y, 1, uint16_t(600 * y));
        testsupport::SetPixel<uint16_t>(host.image, x, y, 2, 12000);
      }
    }
  testsupport::TestState state;
  host.Install(state.params.get(), state.globals.get(), &state.result);
  PluginGlobals& g = *state.globals;
  const IRect filter{0, 0, h, w};
  PrepareWorkingState(filter);
  ASSERT_TRUE(AllocateWorkingBuffers());
  g.offlineRect = filter;
  LoadSourceImage();
  ASSERT_EQ(state.result, 0);

  ParamBlock& p = *state.params;
  p.outputSizeMode = 6;
  p.psdWidth = c.psdWidth;
  p.psdHeight = c.psdHeight;
  p.renderTarget = 0;
  const std::string path = testing::TempDir() + "nuvra_psd_render_" + std::to_string(getpid()) +
                           "_" + std::to_string(c.depth) + ".psd";
  PsdFileRecord record{};
  std::strncpy(record.path, path.c_str(), sizeof record.path - 1);
  const int32_t progressBefore = host.ProgressCalls();
  EXPECT_EQ(WritePsdFile(record), 0);
  EXPECT_GT(host.ProgressCalls(), progressBefore);
  EXPECT_EQ(p.renderTarget, 0);
  EXPECT_EQ(g.psdLayersDone, 1);
  EXPECT_EQ(g.workingBlock->offlineImage.tiles, nullptr);

  const psdtest::Document d = psdtest::ParsePsd(psdtest::ReadBytes(path));
  std::remove(path.c_str());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, uint32_t(c.psdWidth));
  EXPECT_EQ(d.height, uint32_t(c.psdHeight));
  EXPECT_EQ(d.depth, c.depth);
  ASSERT_EQ(d.layers.size(), 1u);
  const psdtest::Layer& layer = d.layers[0];
  const size_t bytes = size_t(c.depth / 8);
  // Samples as they are stored: bytes, big-endian 16-bit values or float bits.
  auto sample = [&](int k, int32_t x, int32_t y) -> uint32_t {
    const size_t i = (size_t(y) * c.psdWidth + x) * bytes;
    const std::vector<uint8_t>& v = layer.channels[k].data;
    return bytes == 1 ? v[i] : bytes == 2 ? psdtest::BigU16(v, i) : psdtest::BigU32(v, i);
  };
  auto value = [&](int k, int32_t x, int32_t y) -> double {
    const uint32_t s = sample(k, x, y);
    if (bytes != 4) return s;
    float f;
    std::memcpy(&f, &s, sizeof f);
    return f;
  };
  // The picture is opaque, and so is the layer rendered from it (floats
  // resampled to another size may miss 1.0 in the last bits).
  const double opaque = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1.0;
  for (int32_t y = 0; y < c.psdHeight; ++y)
    for (int32_t x = 0; x < c.psdWidth; ++x)
      ASSERT_NEAR(value(0, x, y), opaque, bytes == 4 ? 1e-5 : 0.0) << x << "," << y;
  // Red runs across the picture above the water; the render put the
  // picture into the layer, not an empty image.
  EXPECT_LT(value(1, 2, 1), value(1, c.psdWidth - 3, 1));
  // Below the horizon the water mirrors the picture: the bottom row is not
  // the picture's bottom row.
  bool differs = false;
  for (int32_t x = 0; x < c.psdWidth && !differs; ++x) {
    const int32_t sx = x * w / c.psdWidth;
    const double original = bytes == 1   ? testsupport::PixelAt<uint8_t>(host.image, sx, h - 1, 1)
                            : bytes == 2 ? 2.0 * testsupport::PixelAt<uint16_t>(host.image, sx, h - 1, 1)
                                         : double(testsupport::PixelAt<float>(host.image, sx, h - 1, 1));
    differs = value(2, x, c.psdHeight - 1) != original;
  }
  EXPECT_TRUE(differs);
  // The composite of an opaque layer is the layer itself (and at 32 bits
  // the floats as stored).
  const size_t plane = size_t(c.psdWidth) * c.psdHeight * bytes;
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(std::vector<uint8_t>(d.merged.begin() + long((k - 1) * plane),
                                   d.merged.begin() + long(k * plane)),
              layer.channels[k].data)
        << "plane " << k;
  FreeWorkingBuffers();
}

INSTANTIATE_TEST_SUITE_P(Hosts, PsdRender,
                         testing::Values(Case{plugInModeRGBColor, 8, 64, 48},
                                         Case{plugInModeRGB48, 16, 40, 30},
                                         Case{plugInModeRGB96, 32, 50, 60}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return "Bits" + std::to_string(info.param.depth) + "At" +
                                  std::to_string(info.param.psdWidth);
                         });
