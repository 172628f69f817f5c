// Final-render tiles composited on their workers: the host image they give
// must be the one the calling thread's own compositing gives, element for
// element, at every depth and plane layout, with the filter rectangle away
// from the image's corner. A selection (here one that selects everything)
// sends the tiles through the calling thread, so the two renders differ only
// in where the tiles were composited.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/HostServices.h"
#include "host/RunSteps.h"
#include "render/JobRunner.h"
#include "render/RenderDrivers.h"
#include "render/WorkingBuffers.h"
#include "render/WorkerComposite.h"
#include "support/in_process_host.h"

namespace {

using testsupport::InProcessHost;
using testsupport::PixelAt;
using testsupport::SetPixel;
using testsupport::TestState;

struct Layout {
  const char* name;
  int16_t mode;
  int32_t depth;
  int32_t planes;        // with the transparency plane
  int32_t colourPlanes;  // 0: no transparency
};

const Layout kLayouts[] = {
    {"rgb8", plugInModeRGBColor, 8, 3, 0},     {"rgba8", plugInModeRGBColor, 8, 4, 3},
    {"gray8", plugInModeGrayScale, 8, 1, 0},   {"graya8", plugInModeGrayScale, 8, 2, 1},
    {"rgb16", plugInModeRGB48, 16, 3, 0},      {"rgba16", plugInModeRGB48, 16, 4, 3},
    {"gray16", plugInModeGray16, 16, 1, 0},    {"rgb32", plugInModeRGB96, 32, 3, 0},
    {"rgba32", plugInModeRGB96, 32, 4, 3},     {"gray32", plugInModeGray32, 32, 1, 0},
};

std::ostream& operator<<(std::ostream& os, const Layout& l) { return os << l.name; }

// The image is 150 x 90; the filter covers 130 x 70 of it from (9, 6):
// three by two tiles, the last column and row cut short.
constexpr int32_t kWidth = 150, kHeight = 90;
constexpr int32_t kTop = 6, kLeft = 9, kBottom = 76, kRight = 139;

struct Render {
  std::vector<uint8_t> input, output;
  int32_t advances = 0;
  int32_t handedOver = 0;
  int16_t result = 0;
};

// One final render of the look (style, glue) over a fresh host, with a
// selection of everything or none, on at most `threads` threads.
Render FinalRenderOf(const Layout& l, int32_t style, int32_t glue, bool selection,
                     int32_t threads) {
  TestState state;
  InProcessHost host(kWidth, kHeight, l.planes, l.mode, l.depth);
  if (l.colourPlanes > 0) host.WithTransparency(l.colourPlanes);
  if (selection) host.WithMask();
  host.Record().filterRect = {int16_t(kTop), int16_t(kLeft), int16_t(kBottom), int16_t(kRight)};
  host.Record().floatCoord = {int16_t(kTop), int16_t(kLeft)};
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      for (int32_t p = 0; p < l.planes; ++p) {
        const int32_t v = (x * (3 + p) + y * (5 - p) + ((x ^ y) & 15) * 7) % 256;
        if (l.depth == 32)
          SetPixel<float>(host.image, x, y, p, float(v) / 200.0f);  // some above 1
        else if (l.depth == 16)
          SetPixel<uint16_t>(host.image, x, y, p, uint16_t(v * 128));
        else
          SetPixel<uint8_t>(host.image, x, y, p, uint8_t(v));
      }
      if (selection) host.SetMask(x, y, 255);
    }
  host.Install(state.params.get(), state.globals.get(), &state.result);
  PrepareWorkingState(GetFilterRect());
  Render r;
  if (!AllocateWorkingBuffers()) return r;
  state.params->sourceLoaded = 0;
  state.globals->previewPane = {0, 0, 1, 1};
  state.params->waterStyle = style;
  if (glue > 0) state.params->glue = glue;
  SetBatchProcessorLimit(threads);
  host.ResetOutput();
  FinalRender();
  host.Flush();
  SetBatchProcessorLimit(0);
  r.input = host.image.pixels;
  r.output = host.Output().pixels;
  r.advances = host.Advances();
  r.handedOver = HandedOverTiles();
  r.result = state.result;
  FreeWorkingBuffers();
  return r;
}

// The first differing element, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return "byte " + std::to_string(i);
  return "none";
}

class WorkerComposite : public testing::TestWithParam<Layout> {};

TEST_P(WorkerComposite, GivesTheHostWhatTheCallingThreadGives) {
  const Layout& l = GetParam();
  constexpr int32_t kTiles = 6;
  struct Look {
    int32_t style, glue;
  };
  // The default look and glue, and the flat style with glue 1 (over
  // nothing) and with a mode that reads the image beneath.
  bool first = true;
  for (const Look look : {Look{2, 0}, Look{1, 1}, Look{1, 40}}) {
    SCOPED_TRACE(testing::Message() << "style " << look.style << ", glue " << look.glue);
    const Render workers = FinalRenderOf(l, look.style, look.glue, false, 4);
    const Render caller = FinalRenderOf(l, look.style, look.glue, true, 4);
    ASSERT_EQ(workers.result, 0);
    ASSERT_EQ(caller.result, 0);
    EXPECT_EQ(workers.handedOver, kTiles);  // every tile composited on its worker
    EXPECT_EQ(caller.handedOver, 0);        // the selection keeps them on the calling thread
    EXPECT_EQ(workers.advances, caller.advances);
    EXPECT_TRUE(workers.output == caller.output) << FirstDifference(workers.output, caller.output);
    if (first) {
      const std::vector<uint8_t> one = FinalRenderOf(l, look.style, look.glue, false, 1).output;
      EXPECT_TRUE(one == workers.output) << "1 thread and 4 threads differ";
      first = false;
    }
    // Outside the filter rectangle the image stays; inside, water was written.
    const size_t pixel = size_t(l.planes) * size_t(l.depth / 8);
    int64_t inside = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const size_t at = (size_t(y) * kWidth + x) * pixel;
        const bool same = std::equal(workers.output.begin() + at, workers.output.begin() + at + pixel,
                                     workers.input.begin() + at);
        if (y < kTop || y >= kBottom || x < kLeft || x >= kRight)
          ASSERT_TRUE(same) << "pixel " << x << ", " << y << " outside the filter rectangle";
        else if (!same)
          ++inside;
      }
    EXPECT_GT(inside, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WorkerComposite, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& i) { return i.param.name; });

}  // namespace
