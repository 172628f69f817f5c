// Reading host pixels, writing target pixels and the highlight spill.
#include <gtest/gtest.h>

#include <cstring>

#include "host/HostServices.h"
#include "imaging/HostPixels.h"
#include "imaging/SpillHighlights.h"
#include "imaging/TiledImage.h"
#include "render/HostBuffers.h"
#include "support/in_process_host.h"
#include "water/TileJob.h"

namespace {

using testsupport::InProcessHost;
using testsupport::PixelAt;
using testsupport::SetPixel;
using testsupport::TestState;

// One host layout. The transparency plane, if there is one, follows the colour planes, so
// colourPlanes is also its index: graya16 has gray in plane 0 and transparency in plane 1.
struct HostCase {
  const char* name;
  int16_t mode;
  int32_t depth;
  int32_t planes;
  int32_t colourPlanes;  // planes before the transparency plane; = planes when none
};

const HostCase kHostCases[] = {
    {"rgb8", plugInModeRGBColor, 8, 3, 3},
    {"gray8", plugInModeGrayScale, 8, 1, 1},
    {"rgba8", plugInModeRGBColor, 8, 4, 3},
    {"rgb16", plugInModeRGB48, 16, 3, 3},
    {"graya16", plugInModeGray16, 16, 2, 1},
    {"rgba16", plugInModeRGB48, 16, 4, 3},
    {"rgb32", plugInModeRGB96, 32, 3, 3},
    {"graya32", plugInModeGray32, 32, 2, 1},
};

// A host of 16 x 8 pixels and a job over its right half, (0, 8, 8, 16).
class HostPixelTest : public testing::TestWithParam<HostCase> {
 protected:
  void SetUp() override {
    const HostCase& c = GetParam();
    host_ = std::make_unique<InProcessHost>(16, 8, c.planes, c.mode, c.depth);
    if (c.colourPlanes < c.planes) host_->WithTransparency(c.colourPlanes);
    std::memset(static_cast<void*>(&job_), 0, sizeof job_);
    // The job does not start at column 0, so code that forgets to subtract the rectangle's origin
    // from a pixel's position fails. Column 11 of the image is column 3 of the job.
    job_.grid.jobRect = {0, 8, 8, 16};
  }
  // The order matters: the request says which part of the host image is wanted, the advance makes
  // the host supply it, and only then can the format be filled for those buffers.
  void Advance(int32_t target) {
    host_->Install(state_.params.get(), state_.globals.get(), &state_.result);
    RequestHostRect(job_.grid.jobRect);
    ASSERT_EQ(AdvanceHostState(), noErr);
    FillHostPixelFormat(job_.grid.host, target, 1, nullptr, state_.globals.get());
  }
  bool Float() const { return GetParam().depth == 32; }
  bool Wide() const { return GetParam().depth == 16; }
  // Stores a value given in 0..1 into the host image and answers the value
  // the stored element stands for.
  float SetHost(int32_t x, int32_t y, int32_t plane, float v) {
    // The answer is the rounded value, not v, so that a test can compare what it reads with what
    // the host really holds. At 8 bits 0.25 is stored as 63 and answers 63 / 255, about 0.247,
    // while at 16 bits it is stored as 8192 and stays 0.25.
    if (Float()) {
      SetPixel<float>(host_->image, x, y, plane, v);
      return v;
    }
    if (Wide()) {
      SetPixel<uint16_t>(host_->image, x, y, plane, uint16_t(v * 32768));
      return float(uint16_t(v * 32768)) / 32768.0f;
    }
    SetPixel<uint8_t>(host_->image, x, y, plane, uint8_t(v * 255));
    return float(uint8_t(v * 255)) / 255.0f;
  }
  // Gives the raw element, not a value in 0..1. A double holds all three element types exactly, so
  // results can be compared with EXPECT_EQ.
  double GetOut(int32_t x, int32_t y, int32_t plane) {
    if (Float()) return PixelAt<float>(host_->Output(), x, y, plane);
    if (Wide()) return PixelAt<uint16_t>(host_->Output(), x, y, plane);
    return PixelAt<uint8_t>(host_->Output(), x, y, plane);
  }
  // The element that stands for 1.0. For 16-bit hosts this is 32768, not 65535.
  double Full() const { return Float() ? 1.0 : Wide() ? 32768.0 : 255.0; }

  TestState state_;
  std::unique_ptr<InProcessHost> host_;
  TileJob job_;
};

TEST_P(HostPixelTest, ReadsColourGrayAndTransparency) {
  const HostCase& c = GetParam();
  const bool transparent = c.colourPlanes < c.planes;
  const float r = SetHost(11, 3, 0, 0.6f);
  // The expected values for a gray host without transparency: gray repeated in all three channels,
  // and full alpha.
  float g = r, b = r, a = 1.0f;
  if (c.colourPlanes == 3) {
    g = SetHost(11, 3, 1, 0.25f);
    b = SetHost(11, 3, 2, 1.0f);
  }
  if (transparent) a = SetHost(11, 3, c.colourPlanes, 0.3f);
  SetHost(12, 3, 0, 0.9f);  // the next pixel must not leak in
  Advance(0);
  float px[4];
  ReadHostPixel(11, 3, px, job_.grid.host, job_.grid.jobRect);
  EXPECT_FLOAT_EQ(px[0], r);
  EXPECT_FLOAT_EQ(px[1], g);
  EXPECT_FLOAT_EQ(px[2], b);
  EXPECT_FLOAT_EQ(px[3], a);
}

TEST_P(HostPixelTest, WritesElementsAtTheHostDepthAndTransparencyPlane) {
  const HostCase& c = GetParam();
  const bool transparent = c.colourPlanes < c.planes;
  Advance(0);
  const float colour[4] = {1.0f, 0.5f, 0.3f, 0.6f};
  WriteTargetPixel(10, 2, colour, job_.grid.host, job_.grid.jobRect);
  host_->Flush();
  // The expected conversion scales in float and then cuts off the fraction instead of rounding. At
  // 8 bits 0.5 becomes 127 (from 127.5) and 0.3 becomes 76 (from 76.5). Float hosts get the value
  // as it is.
  auto truncated = [&](float v, double scale) {
    return Float() ? double(v * float(scale)) : double(int32_t(v * float(scale)));
  };
  if (c.colourPlanes == 3) {
    EXPECT_EQ(GetOut(10, 2, 0), truncated(1.0f, Full()));
    EXPECT_EQ(GetOut(10, 2, 1), truncated(0.5f, Full()));
    EXPECT_EQ(GetOut(10, 2, 2), truncated(0.3f, Full()));
  } else {
    // No luminance is computed at this level. Weighting 1.0, 0.5, 0.3 by 0.3, 0.59, 0.11 would
    // give 160 at 8 bits, but 127 is expected, so a caller must have the gray value in green
    // before writing.
    EXPECT_EQ(GetOut(10, 2, 0), truncated(0.5f, Full()));  // gray takes green
  }
  if (transparent) {
    // Alpha is written without the 1.007 gain seen when whole jobs are composited: 0.6 gives 153
    // at 8 bits, where the gain would make it 154.
    EXPECT_EQ(GetOut(10, 2, c.colourPlanes), truncated(0.6f, Float() ? 1.0 : Full()));
  }
  // The neighbours keep their (zero) values.
  for (int32_t p = 0; p < c.planes; ++p) {
    EXPECT_EQ(GetOut(9, 2, p), 0.0);
    EXPECT_EQ(GetOut(11, 2, p), 0.0);
    EXPECT_EQ(GetOut(10, 3, p), 0.0);
  }
}

// Each case runs under its name from the table instead of a number. Google Test needs these names
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Depths, HostPixelTest, testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompositeHostFormat, SixteenBitGrayHalfReadsHalf) {
  TestState state;
  InProcessHost host(4, 4, 1, plugInModeGray16, 16);
  SetPixel<uint16_t>(host.image, 1, 1, 0, 16384);
  host.Install(state.params.get(), state.globals.get(), &state.result);
  TileJob job;
  std::memset(static_cast<void*>(&job), 0, sizeof job);
  job.grid.jobRect = {0, 0, 4, 4};
  RequestHostRect(job.grid.jobRect);
  ASSERT_EQ(AdvanceHostState(), noErr);
  // The host target (0) works without globals and without an offline image, so both are null here.
  FillHostPixelFormat(job.grid.host, 0, 1, nullptr, nullptr);
  // With a full scale of 32768 the stored 16384 is exactly one half. Divided by 65535 it would
  // read as about 0.25.
  EXPECT_EQ(job.grid.host.maxValue, 32768);
  EXPECT_EQ(job.grid.host.halfValue, 16384);
  float px[4];
  ReadHostPixel(1, 1, px, job.grid.host, job.grid.jobRect);
  EXPECT_EQ(px[0], 0.5f);
  EXPECT_EQ(px[1], 0.5f);
  EXPECT_EQ(px[2], 0.5f);
  EXPECT_EQ(px[3], 1.0f);

  // Alpha has to drop to 0 as well, although this host has no transparency plane and its pixels
  // otherwise read as opaque.
  job.grid.host.input = nullptr;  // no input buffer: transparent black
  ReadHostPixel(1, 1, px, job.grid.host, job.grid.jobRect);
  EXPECT_EQ(px[0], 0.0f);
  EXPECT_EQ(px[3], 0.0f);
}

TEST(CompositeHostFormat, WritesOutsideTheHostOutputRectangleAreSkipped) {
  TestState state;
  InProcessHost host(16, 4, 3, plugInModeRGBColor, 8);
  host.Install(state.params.get(), state.globals.get(), &state.result);
  TileJob job;
  std::memset(static_cast<void*>(&job), 0, sizeof job);
  job.grid.jobRect = {0, 0, 4, 8};
  // The request comes first and the output rectangle is narrowed after it, so that the narrow one
  // is in force when the host advances. The job itself stays 8 columns wide.
  RequestHostRect(job.grid.jobRect);
  // The host gives an output buffer only 4 columns wide.
  SetOutRect({0, 0, 4, 4});
  ASSERT_EQ(AdvanceHostState(), noErr);
  FillHostPixelFormat(job.grid.host, 0, 1, nullptr, nullptr);
  const float white[4] = {1, 1, 1, 1};
  // Column 3 is the last one inside the output rectangle and must be written. Column 5 is inside
  // the job but outside that rectangle, so being in jobRect is not enough for a write.
  WriteTargetPixel(3, 0, white, job.grid.host, job.grid.jobRect);
  WriteTargetPixel(5, 0, white, job.grid.host, job.grid.jobRect);  // beyond the output rectangle
  host.Flush();
  EXPECT_EQ(PixelAt<uint8_t>(host.Output(), 3, 0, 0), 255);
  // A write at column 5 of a 4-wide buffer would land in row 1.
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelAt<uint8_t>(host.Output(), x, 1, 0), 0) << x;
  EXPECT_EQ(PixelAt<uint8_t>(host.Output(), 5, 0, 0), 0);
}

// The dialog's preview buffer: 8-bit planes of width x height bytes.
class PreviewTargetTest : public testing::Test {
 protected:
  // The planes lie one after another, 5 x 4 = 20 bytes each, so plane p of pixel (x, y) is at p *
  // 20 + y * 5 + x. The globals must describe the buffer before the format is filled from them.
  void Make(int32_t planes) {
    PluginGlobals& g = *state_.globals;
    buffer_.assign(size_t(planes) * 5 * 4, 0);
    g.previewBuffer = buffer_.data();
    g.previewBufferSize = int32_t(buffer_.size());
    g.previewPlanes = planes;
    g.previewWidth = 5;
    g.previewHeight = 4;
    g.previewPixels = 20;
    std::memset(static_cast<void*>(&job_), 0, sizeof job_);
    job_.grid.jobRect = {0, 0, 4, 5};
    FillHostPixelFormat(job_.grid.host, 1, 1, nullptr, &g);
  }
  TestState state_;
  std::vector<uint8_t> buffer_;
  TileJob job_;
};

TEST_F(PreviewTargetTest, ColourGoesIntoThreePlanes) {
  Make(4);
  const float c[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  WriteTargetPixel(2, 1, c, job_.grid.host, job_.grid.jobRect);
  // Pixel (2, 1) is at 1 * 5 + 2 = 7, and the same place in the next planes is 20 bytes further on
  // each time. The values are cut off as for an 8-bit host: 127.5 to 127 and 63.75 to 63.
  EXPECT_EQ(buffer_[7], 255);
  EXPECT_EQ(buffer_[7 + 20], 127);
  EXPECT_EQ(buffer_[7 + 40], 63);
  EXPECT_EQ(buffer_[7 + 60], 0);  // a fourth plane is not written
  // Coordinates beyond the buffer are clamped onto its last pixel.
  WriteTargetPixel(9, 7, c, job_.grid.host, job_.grid.jobRect);
  // (9, 7) becomes (4, 3), which is 3 * 5 + 4 = 19, the last byte of the first plane. Negative
  // coordinates end at byte 0 in the same way.
  EXPECT_EQ(buffer_[19], 255);
  WriteTargetPixel(-3, -1, c, job_.grid.host, job_.grid.jobRect);
  EXPECT_EQ(buffer_[0], 255);
}

TEST_F(PreviewTargetTest, GrayTakesGreen) {
  // With fewer than three planes the preview counts as gray: plane 0 takes the green value and the
  // second plane stays untouched.
  Make(2);
  const float c[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  WriteTargetPixel(2, 1, c, job_.grid.host, job_.grid.jobRect);
  EXPECT_EQ(buffer_[7], 127);
  EXPECT_EQ(buffer_[27], 0);
}

TEST_F(PreviewTargetTest, TooSmallBufferIsNotWritten) {
  Make(3);
  state_.globals->previewBufferSize = 40;  // fewer than three planes
  // Filled again because Make() did so with the full size. The vector keeps its 60 bytes, so a
  // wrong write would land in memory the test owns and show up in the loop below.
  FillHostPixelFormat(job_.grid.host, 1, 1, nullptr, state_.globals.get());
  const float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // The last pixel is at bytes 19, 39 and 59 of the three planes. The first two would still fit
  // into 40 bytes, so the loop shows that the whole pixel is dropped and not just the plane that
  // does not fit.
  WriteTargetPixel(4, 3, c, job_.grid.host, job_.grid.jobRect);
  for (uint8_t b : buffer_) EXPECT_EQ(b, 0);
}

TEST(CompositeOfflineTarget, WritesIntoTheOfflineImage) {
  TestState state;
  TiledImage* image = CreateTiledImage(state.globals.get(), 20, 10, Rgba16);
  ASSERT_NE(image, nullptr);
  TileJob job;
  std::memset(static_cast<void*>(&job), 0, sizeof job);
  job.grid.jobRect = {0, 0, 10, 20};
  // Target 2 writes into the image passed here and needs no globals. No host is installed in this
  // test at all.
  FillHostPixelFormat(job.grid.host, 2, 1, image, nullptr);
  EXPECT_FALSE(job.grid.host.floatTarget);
  EXPECT_EQ(job.grid.host.output, nullptr);  // the host is not asked
  // All four values are whole multiples of 1 / 32768, so they survive the 16-bit image unchanged
  // and can be compared exactly.
  const float c[4] = {0.5f, 0.25f, 1.0f, 0.75f};
  WriteTargetPixel(13, 7, c, job.grid.host, job.grid.jobRect);
  float back[4];
  ReadPixel(13, 7, image, 0, back);
  EXPECT_EQ(back[0], 0.5f);
  EXPECT_EQ(back[1], 0.25f);
  EXPECT_EQ(back[2], 1.0f);
  EXPECT_EQ(back[3], 0.75f);
  DestroyTiledImage(image);

  TiledImage* floats = CreateTiledImage(state.globals.get(), 4, 4, RgbaFloat);
  ASSERT_NE(floats, nullptr);
  FillHostPixelFormat(job.grid.host, 2, 1, floats, nullptr);
  // Follows the format of the offline image, as no host depth is involved: false for Rgba16 above,
  // true for RgbaFloat.
  EXPECT_TRUE(job.grid.host.floatTarget);
  DestroyTiledImage(floats);
}

// Channels above 1 are expected to keep their excess. Spilling only raises the others, and capping
// is not part of it.
struct SpillCase {
  float in[3];
  float out[3];
};

// The share that moves is 60 / 256 of the excess over 1. For red 1.5 that is 0.5 * 0.234375 =
// 0.1171875, half of it to each other channel: 0.2 + 0.05859375 = 0.25859375. A channel pushed
// over 1 by this hands on its own excess in full: 3.0, 0.9, 0.99 gives green 1.134375, so blue
// gets 1.224375 + 0.134375 = 1.35875, and green then gets 0.35875 back.
TEST(CompositeSpillHighlights, MovesTheExcessIntoTheOtherChannels) {
  const SpillCase cases[] = {
      // Red alone: half of 60/256 of the excess to green and blue.
      {{1.5f, 0.2f, 0.2f}, {1.5f, 0.25859375f, 0.25859375f}},
      {{0.2f, 1.5f, 0.2f}, {0.25859375f, 1.5f, 0.25859375f}},
      {{0.2f, 0.2f, 1.5f}, {0.25859375f, 0.25859375f, 1.5f}},
      // Green pushed over 1 passes its own excess on to blue.
      {{1.5f, 0.99f, 0.5f}, {1.5f, 1.04859375f, 0.60718750f}},
      // ... and blue over 1 passes it back to green, in that order.
      {{3.0f, 0.9f, 0.99f}, {3.0f, 1.493125f, 1.35875f}},
      // Two channels above 1: the whole share goes to the third.
      {{1.2f, 1.3f, 0.1f}, {1.2f, 1.3f, 0.2171875f}},
      {{1.2f, 0.1f, 1.3f}, {1.2f, 0.2171875f, 1.3f}},
      {{0.1f, 1.2f, 1.3f}, {0.2171875f, 1.2f, 1.3f}},
      // None or all three: nothing moves.
      {{1.1f, 1.2f, 1.3f}, {1.1f, 1.2f, 1.3f}},
      {{0.9f, 1.0f, 0.0f}, {0.9f, 1.0f, 0.0f}},
  };
  for (const SpillCase& c : cases) {
    // Alpha is 0.5 in each case and must come out exactly as it went in, while the colours are
    // allowed float rounding.
    float colour[4] = {c.in[0], c.in[1], c.in[2], 0.5f};
    SpillHighlights(colour);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(colour[i], c.out[i], 1e-6) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    EXPECT_EQ(colour[3], 0.5f);
  }
}

}  // namespace
