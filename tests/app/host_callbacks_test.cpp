// The host's side of the FilterRecord, driven without a plug-in: what
// advanceState puts into the buffers and writes back, memory, descriptors.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "app/DescriptorSuites.h"
#include "app/FilterSession.h"
#include "app/ResultCodes.h"
#include "app_test_support.h"

namespace {

using apptest::MakeImage;

// A session over an image with no plug-in behind it: only the host's half.
struct HostOnly {
  LoadedPlugin plugin;  // never called
  HostImage source;
  std::vector<uint8_t> mask;
  // Members are initialised in the order they are declared. The session is built from plugin,
  // source and mask, and r from the session, so this order must stay.
  FilterSession session;
  FilterRecord& r;

  // Without mask bytes the session gets a null pointer, not an empty mask. With them it gets the
  // address of the member copy, so the caller's vector need not outlive this object.
  HostOnly(HostImage image, const std::vector<uint8_t>* maskBytes = nullptr,
           SessionSetup setup = {})
      : source(std::move(image)),
        mask(maskBytes ? *maskBytes : std::vector<uint8_t>{}),
        session(plugin, source, maskBytes ? &mask : nullptr, setup),
        r(session.Record()) {}

  // Fills the record's 16-bit rectangles; nothing happens until Advance. The order is top, left,
  // bottom, right with the last two exclusive, so {-1, -2, 3, 8} is 4 rows of 10 columns. The
  // defaults are empty and ask for no output and no mask. Coordinates must fit in 16 bits, as the
  // casts would cut them.
  void Request(VRect in, VRect out = {0, 0, 0, 0}, VRect maskRect = {0, 0, 0, 0}) {
    r.inRect = {int16_t(in.top), int16_t(in.left), int16_t(in.bottom), int16_t(in.right)};
    r.outRect = {int16_t(out.top), int16_t(out.left), int16_t(out.bottom), int16_t(out.right)};
    r.maskRect = {int16_t(maskRect.top), int16_t(maskRect.left), int16_t(maskRect.bottom),
                  int16_t(maskRect.right)};
  }
  // Planes are interleaved, so this works for 8-bit images only, and x and y must lie inside the
  // image; callers clamp first where a request reaches beyond it.
  uint8_t Source8(int x, int y, int plane) const {
    return source.pixels[size_t((y * source.width + x) * ImagePlanes(source) + plane)];
  }
};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

TEST(HostAdvance, CopiesTheRequestReplicatingEdgesOutsideTheImage) {
  HostOnly h(MakeImage(6, 4, 3, false, 8));
  h.Request({-1, -2, 3, 8});
  ASSERT_EQ(h.session.Advance(), noErr);
  ASSERT_NE(h.r.inData, nullptr);
  ASSERT_EQ(h.r.inRowBytes, 10 * 3);
  const uint8_t* in = static_cast<const uint8_t*>(h.r.inData);
  // Buffer column 0 is image column -2 and takes column 0; buffer column 9 is image column 7 and
  // takes column 5, the last one. Rows shift by one in the same way.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x)
      for (int p = 0; p < 3; ++p)
        ASSERT_EQ(in[y * 30 + x * 3 + p], h.Source8(Clamp(x - 2, 0, 5), Clamp(y - 1, 0, 3), p))
            << x << "," << y;
  EXPECT_EQ(h.r.outData, nullptr);  // no output rectangle asked for
}

TEST(HostAdvance, ReducedRequestsSampleEveryRatePixelUnlessSamplingIsUnsupported) {
  for (char support : {char(1), char(0)}) {
    SessionSetup setup;
    setup.samplingSupport = support;
    HostOnly h(MakeImage(9, 9, 1, false, 8), nullptr, setup);
    // The rate is a 16.16 fixed-point number, so this is 3.0.
    h.r.inputRate = 3 << 16;
    // The rectangle counts in reduced pixels. At rate 3 its rows 1 and 2 and columns 0 to 2 come
    // from image rows 3 and 6 and columns 0, 3 and 6. With sampling unsupported the same numbers
    // are plain image coordinates.
    h.Request({1, 0, 3, 3});
    ASSERT_EQ(h.session.Advance(), noErr);
    const uint8_t* in = static_cast<const uint8_t*>(h.r.inData);
    const int rate = support ? 3 : 1;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(in[y * h.r.inRowBytes + x], h.Source8(x * rate, (y + 1) * rate, 0))
            << "support " << int(support) << " at " << x << "," << y;
  }
}

TEST(HostAdvance, PaddingFillsRefusesOrReplicatesAndPlaneRangesAreChecked) {
  HostOnly h(MakeImage(4, 4, 3, true, 16));
  h.r.inputPadding = 255;  // a fill value, scaled to the depth
  h.r.inLoPlane = 1;
  h.r.inHiPlane = 3;
  // One row, columns 3 and 4 of an image 4 wide. Two pixels of three planes at 2 bytes make 12
  // bytes a row; elements 0 to 2 belong to column 3 and 3 to 5 to column 4.
  h.Request({0, 3, 1, 5});
  ASSERT_EQ(h.session.Advance(), noErr);
  const uint16_t* in = static_cast<const uint16_t*>(h.r.inData);
  const uint16_t* src = reinterpret_cast<const uint16_t*>(h.source.pixels.data());
  EXPECT_EQ(h.r.inRowBytes, 2 * 3 * 2);
  EXPECT_EQ(in[0], src[3 * 4 + 1]);  // column 3, planes 1..3
  EXPECT_EQ(in[2], src[3 * 4 + 3]);
  EXPECT_EQ(in[3], 32768);  // column 4 lies outside: padding 255 is full white
  EXPECT_EQ(in[5], 32768);

  h.r.inputPadding = -3;  // an error on requests beyond the image
  // The rectangle is still the one from above, so column 4 is what triggers the error.
  EXPECT_EQ(h.session.Advance(), kHostBoundsErr);
  // Takes the padding off the error value, so that the next refusal can only come from the plane
  // range.
  h.r.inputPadding = -1;
  h.r.inHiPlane = 4;  // only planes 0..3 exist
  EXPECT_EQ(h.session.Advance(), kHostParamErr);
}

// Every element of a request, against the source element by element: the
// host copies runs of whole pixels, single sampled pixels and padding
// columns, for every depth, plane range, rate and padding, over rectangles
// that reach past the image on either side.
TEST(HostAdvance, EveryRequestedElementIsTheSourcesOrThePadding) {
  const struct {
    int32_t depth, colorPlanes;
    bool alpha;
    int16_t lo, hi;
    int32_t rate;
    int16_t padding;  // -1 replicates, 0..255 fills
    VRect rect;
  } cases[] = {
      {8, 3, false, 0, 2, 1, -1, {-2, -3, 6, 40}},   // whole pixels past both sides
      {8, 3, false, 0, 2, 1, 200, {-1, -5, 3, 42}},  // filled columns and rows
      {8, 3, true, 1, 3, 1, -1, {0, -2, 4, 39}},     // a plane range: pixel by pixel
      {8, 1, false, 0, 0, 3, -1, {0, 0, 2, 14}},     // sampled every third pixel
      {16, 3, true, 0, 3, 1, 7, {1, 30, 4, 45}},
      {16, 1, true, 0, 0, 2, -1, {0, -1, 3, 20}},
      {32, 3, false, 0, 2, 1, -1, {-1, 33, 5, 41}},
      {32, 3, true, 2, 3, 2, 255, {0, 10, 3, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", planes " << c.lo << ".."
                                    << c.hi << ", rate " << c.rate << ", padding " << c.padding);
    HostOnly h(MakeImage(37, 5, c.colorPlanes, c.alpha, c.depth));
    h.r.inLoPlane = c.lo;
    h.r.inHiPlane = c.hi;
    h.r.inputRate = c.rate << 16;
    h.r.inputPadding = c.padding;
    h.Request(c.rect);
    ASSERT_EQ(h.session.Advance(), noErr);
    const int64_t elem = c.depth / 8, n = c.hi - c.lo + 1, planes = ImagePlanes(h.source);
    const int64_t w = c.rect.right - c.rect.left, rows = c.rect.bottom - c.rect.top;
    // Every plane at full size inside the image is read from the image's own
    // rows; anything else is copied into rows of its own.
    const bool direct = c.rate == 1 && c.lo == 0 && c.hi == planes - 1 && c.rect.left >= 0 &&
                        c.rect.top >= 0 && c.rect.right <= 37 && c.rect.bottom <= 5;
    ASSERT_EQ(h.r.inRowBytes, direct ? 37 * planes * elem : w * n * elem);
    uint8_t pad[4] = {};
    if (c.depth == 8) pad[0] = uint8_t(c.padding);
    if (c.depth == 16) {
      const uint16_t v = uint16_t((uint32_t(c.padding) * 32768u + 127u) / 255u);
      std::memcpy(pad, &v, 2);
    }
    if (c.depth == 32) {
      const float v = float(c.padding) / 255.0f;
      std::memcpy(pad, &v, 4);
    }
    const uint8_t* in = static_cast<const uint8_t*>(h.r.inData);
    for (int64_t y = 0; y < rows; ++y)
      for (int64_t x = 0; x < w; ++x) {
        int64_t sx = (c.rect.left + x) * c.rate, sy = (c.rect.top + y) * c.rate;
        const bool outside = sx < 0 || sx >= 37 || sy < 0 || sy >= 5;
        sx = Clamp(int(sx), 0, 36);
        sy = Clamp(int(sy), 0, 4);
        for (int64_t e = 0; e < n; ++e) {
          const uint8_t* got = in + y * h.r.inRowBytes + (x * n + e) * elem;
          const uint8_t* want =
              outside && c.padding >= 0
                  ? pad
                  : h.source.pixels.data() + ((sy * 37 + sx) * planes + c.lo + e) * elem;
          ASSERT_EQ(std::memcmp(got, want, size_t(elem)), 0) << x << "," << y << " element " << e;
        }
      }
  }
}

TEST(HostAdvance, OutputIsWrittenBackAtTheNextAdvanceInsideTheImageOnly) {
  HostOnly h(MakeImage(5, 4, 1, false, 8));
  h.Request({0, 0, 0, 0}, {2, 3, 6, 7});  // reaches beyond the right and bottom edges
  ASSERT_EQ(h.session.Advance(), noErr);
  ASSERT_NE(h.r.outData, nullptr);
  const uint8_t* out = static_cast<const uint8_t*>(h.r.outData);
  EXPECT_EQ(out[0], h.Source8(3, 2, 0));  // the buffer starts as the current image
  // Fills all 4 rows of the buffer, including the parts that lie outside the image.
  std::memset(h.r.outData, 200, size_t(h.r.outRowBytes) * 4);
  EXPECT_TRUE(h.session.Output().pixels == h.source.pixels);  // nothing written yet
  // An empty request still matters: the advance that takes it first writes back the buffer of the
  // one before.
  h.Request({0, 0, 0, 0});
  ASSERT_EQ(h.session.Advance(), noErr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      // Of the 4 by 4 buffer only rows 2 and 3 and columns 3 and 4 exist in the image, so four
      // pixels change.
      uint8_t want = (y >= 2 && x >= 3) ? 200 : h.Source8(x, y, 0);
      EXPECT_EQ(h.session.Output().pixels[size_t(y * 5 + x)], want) << x << "," << y;
    }
}

// Where the plug-in's output goes: straight into the output image when it
// asks for every plane inside the image and the host has no selection to
// blend in, otherwise into a buffer that the next advance writes back.
// Either way the image ends with what the plug-in wrote inside the image
// and the source everywhere else.
TEST(HostAdvance, OutputInsideTheImageIsWrittenInPlaceAndAnyOtherAtTheNextAdvance) {
  const struct {
    const char* name;
    VRect out;
    int16_t lo, hi;
    bool selection, direct;
  } cases[] = {
      {"every plane inside", {1, 1, 3, 4}, 0, 2, false, true},
      {"the whole image", {0, 0, 4, 5}, 0, 2, false, true},
      {"a plane range", {1, 1, 3, 4}, 1, 2, false, false},
      {"reaching outside", {1, 1, 5, 4}, 0, 2, false, false},
      {"a selection to blend", {1, 1, 3, 4}, 0, 2, true, false},
  };
  const std::vector<uint8_t> mask(20, 255);  // all selected: the blend keeps what was written
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostOnly h(MakeImage(5, 4, 3, false, 8), c.selection ? &mask : nullptr);
    h.r.autoMask = true;
    h.r.outLoPlane = c.lo;
    h.r.outHiPlane = c.hi;
    h.Request({0, 0, 0, 0}, c.out, c.selection ? c.out : VRect{0, 0, 0, 0});
    ASSERT_EQ(h.session.Advance(), noErr);
    const std::vector<uint8_t>& image = h.session.Output().pixels;
    auto* out = static_cast<uint8_t*>(h.r.outData);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out >= image.data() && out < image.data() + image.size(), c.direct);
    const int n = c.hi - c.lo + 1;
    const auto written = [&](int x, int y, int e) { return uint8_t(200 + 10 * y + 3 * x + e); };
    for (int y = std::max(c.out.top, 0); y < std::min(c.out.bottom, 4); ++y)
      for (int x = std::max(c.out.left, 0); x < std::min(c.out.right, 5); ++x)
        for (int e = 0; e < n; ++e)
          out[(y - c.out.top) * h.r.outRowBytes + (x - c.out.left) * n + e] = written(x, y, e);
    if (!c.direct) {
      EXPECT_TRUE(image == h.source.pixels) << "written before the next advance";
    }
    h.Request({0, 0, 0, 0});
    ASSERT_EQ(h.session.Advance(), noErr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        for (int p = 0; p < 3; ++p) {
          const bool inside = y >= c.out.top && y < c.out.bottom && x >= c.out.left &&
                              x < c.out.right && p >= c.lo && p <= c.hi;
          const int want = inside ? written(x, y, p - c.lo) : h.Source8(x, y, p);
          ASSERT_EQ(image[size_t((y * 5 + x) * 3 + p)], want) << x << "," << y << " plane " << p;
        }
  }
}

// The write-back of an output rectangle that reaches outside the image on
// the top left, with every plane (a row at a time) and with a plane range (a
// pixel at a time): each written element lands on its own pixel and plane,
// the rest keeps the source. The buffer of the next request over the same
// rectangle starts again as the image and the padding, not as what the
// plug-in left in it.
TEST(HostAdvance, OutputPlanesGoBackToTheirOwnElementsAndTheNextBufferStartsAfresh) {
  // All four planes, two in the middle, and the alpha plane alone.
  const struct {
    int16_t lo, hi;
  } ranges[] = {{0, 3}, {1, 2}, {3, 3}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(testing::Message() << "planes " << range.lo << ".." << range.hi);
    HostOnly h(MakeImage(5, 3, 3, true, 16));
    const VRect out = {-1, -2, 2, 3};  // 5 x 3, of which 3 x 2 inside
    h.r.outLoPlane = range.lo;
    h.r.outHiPlane = range.hi;
    h.Request({0, 0, 0, 0}, out);
    ASSERT_EQ(h.session.Advance(), noErr);
    const int n = range.hi - range.lo + 1;
    ASSERT_EQ(h.r.outRowBytes, 5 * n * 2);
    uint16_t* buffer = static_cast<uint16_t*>(h.r.outData);
    // Every element gets a number of its own, 1000 to 1059 with four planes, so a value that lands
    // on the wrong pixel or plane shows where it came from.
    for (int i = 0; i < 5 * 3 * n; ++i) buffer[i] = uint16_t(1000 + i);
    // The same rectangle again, so one advance both writes the first buffer back and fills a new
    // one.
    h.Request({0, 0, 0, 0}, out);
    ASSERT_EQ(h.session.Advance(), noErr);  // writes the first one back
    const uint16_t* src = reinterpret_cast<const uint16_t*>(h.source.pixels.data());
    const uint16_t* img = reinterpret_cast<const uint16_t*>(h.session.Output().pixels.data());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        for (int p = 0; p < 4; ++p) {
          const int at = (y * 5 + x) * 4 + p;
          // Image pixel (0, 0) sits at column 2, row 1 of the buffer. With planes 1..2 its plane 1
          // must hold 1000 + (1 * 5 + 2) * 2 + 0 = 1014.
          const int bx = x - out.left, by = y - out.top;
          // x and y start at 0, so bx is at least 2 and by at least 1; only the upper bounds need
          // a test. Columns 3 and 4 and row 2 of the image lie beyond the rectangle.
          const bool written = bx < 5 && by < 3 && p >= range.lo && p <= range.hi;
          const int want = written ? 1000 + (by * 5 + bx) * n + (p - range.lo) : src[at];
          ASSERT_EQ(img[at], want) << x << "," << y << " plane " << p;
        }
    // The new buffer: the image's current elements inside, zero padding outside.
    buffer = static_cast<uint16_t*>(h.r.outData);
    for (int by = 0; by < 3; ++by)
      for (int bx = 0; bx < 5; ++bx)
        for (int e = 0; e < n; ++e) {
          // The way back from buffer to image coordinates: buffer columns 0 and 1 and row 0 come
          // out negative and must hold padding.
          const int x = bx + out.left, y = by + out.top;
          const bool inside = x >= 0 && y >= 0 && x < 5 && y < 3;
          const int want = inside ? img[(y * 5 + x) * 4 + range.lo + e] : 0;
          ASSERT_EQ(buffer[(by * 5 + bx) * n + e], want) << bx << "," << by;
        }
  }
}

TEST(HostAdvance, TheHostAppliesTheSelectionOnlyWhenAutoMaskIsLeftOn) {
  // 0 keeps the source, 255 takes the output whole, and 51 is 51 / 255 = 0.2 of the way.
  std::vector<uint8_t> mask = {0, 255, 51, 255};
  for (bool autoMask : {true, false}) {
    HostOnly h(MakeImage(2, 2, 1, false, 8), &mask);
    h.r.autoMask = autoMask;
    h.Request({0, 0, 0, 0}, {0, 0, 2, 2}, {0, 0, 2, 2});
    ASSERT_EQ(h.session.Advance(), noErr);
    // The mask is handed over in both modes; autoMask only decides who applies it.
    ASSERT_NE(h.r.maskData, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(h.r.maskData)[2], 51);
    std::memset(h.r.outData, 255, 4);
    // Flush writes the last buffer back without another request.
    h.session.Flush();
    const std::vector<uint8_t>& o = h.session.Output().pixels;
    if (autoMask) {
      EXPECT_EQ(o[0], h.Source8(0, 0, 0));
      EXPECT_EQ(o[1], 255);
      // A source value of 100, for example, gives 100 + int(155 * 0.2 + 0.5) = 131.
      EXPECT_EQ(o[2], h.Source8(0, 1, 0) + int((255 - h.Source8(0, 1, 0)) * 0.2 + 0.5));
    } else {
      EXPECT_EQ(o, (std::vector<uint8_t>{255, 255, 255, 255}));
    }
  }
}

TEST(HostAdvance, ThirtyTwoBitCoordinatesAreReadWhenThePluginSaysSo) {
  HostOnly h(MakeImage(4, 4, 1, false, 8));
  h.Request({0, 0, 1, 1});
  h.r.bigDocumentData->inRect32 = {0, 0, 2, 3};
  ASSERT_EQ(h.session.Advance(), noErr);
  const std::vector<VRect>& asked = h.session.State().counters.inRequests;
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().right, 1);  // the 16-bit rectangle
  h.r.bigDocumentData->PluginUsing32BitCoordinates = 1;
  h.r.bigDocumentData->inRect32 = {0, 0, 2, 3};
  ASSERT_EQ(h.session.Advance(), noErr);
  EXPECT_EQ(asked.back().right, 3);
  EXPECT_EQ(h.r.inRect.bottom, 2);  // both forms agree afterwards
  EXPECT_EQ(h.r.inRect.right, 3);
  EXPECT_EQ(h.r.bigDocumentData->filterRect32.right, 4);
}

TEST(HostMemory, BuffersKeepToTheBudgetAndHandlesRefuseStaleIds) {
  BufferTable buffers;
  buffers.budget = 1000;
  BufferID a = nullptr, b = nullptr;
  EXPECT_EQ(buffers.Allocate(600, &a), noErr);
  EXPECT_EQ(buffers.Space(), 400);
  // 600 of the 1000 bytes are taken, so a second 600 does not fit in the remaining 400. The
  // refusal leaves b untouched.
  EXPECT_EQ(buffers.Allocate(600, &b), memFullErr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(buffers.Lock(a), nullptr);
  buffers.Free(a);
  EXPECT_EQ(buffers.Space(), 1000);
  // A freed ID is answered with null and counted as a bad call; the valid calls before it do not
  // count.
  EXPECT_EQ(buffers.Lock(a), nullptr);
  EXPECT_EQ(buffers.badCalls, 1);

  HandleTable handles;
  Handle h = handles.New(16);
  char* p = handles.Lock(h);
  ASSERT_NE(p, nullptr);
  // New blocks are zeroed up to their last byte.
  EXPECT_EQ(p[15], 0);
  EXPECT_EQ(handles.SetSize(h, 64), kHostParamErr);  // would move a locked block
  handles.Unlock(h);
  EXPECT_EQ(handles.SetSize(h, 64), noErr);
  EXPECT_EQ(handles.Size(h), 64);
  handles.Dispose(h);
  // The second call meets a handle that is gone. It is counted, and as the count is 1, the refused
  // SetSize above was not.
  handles.Dispose(h);
  EXPECT_EQ(handles.badCalls, 1);
  EXPECT_TRUE(handles.live.empty());
}

// A render frees a tile's buffer and asks for one of the same size for the
// next tile: the memory is reused, never given to two live buffers, and the
// kept blocks stay few.
TEST(HostMemory, FreedBuffersAreReusedForTheNextThatFitButNeverShared) {
  BufferTable buffers;
  buffers.budget = 1 << 30;
  BufferID a = nullptr, b = nullptr, c = nullptr, small = nullptr;
  ASSERT_EQ(buffers.Allocate(100000, &a), noErr);
  char* first = buffers.Lock(a);
  buffers.Unlock(a);
  buffers.Free(a);
  ASSERT_EQ(buffers.Allocate(100000, &b), noErr);
  EXPECT_EQ(buffers.Lock(b), first);  // the freed block, taken again
  ASSERT_EQ(buffers.Allocate(100000, &c), noErr);
  EXPECT_NE(buffers.Lock(c), first);  // b holds it
  buffers.Free(c);
  ASSERT_EQ(buffers.Allocate(1000, &small), noErr);  // c's block is far too large for it
  EXPECT_NE(buffers.Lock(small), buffers.Lock(b));
  EXPECT_EQ(buffers.Space(), (1 << 30) - 101000);

  std::vector<BufferID> many(40);
  std::set<char*> memory;
  for (BufferID& id : many) {
    ASSERT_EQ(buffers.Allocate(4096, &id), noErr);
    EXPECT_TRUE(memory.insert(buffers.Lock(id)).second);  // no two live buffers share a block
  }
  for (BufferID id : many) buffers.Free(id);
  EXPECT_LE(buffers.spares.size(), BufferTable::kMaxSpares);
  EXPECT_EQ(buffers.badCalls, 0);
}

TEST(HostAbort, AnswersTrueAfterTheSetNumberOfPollsOrAnInterrupt) {
  volatile std::sig_atomic_t interrupted = 0;
  SessionSetup setup;
  // The first two polls answer false, the third true.
  setup.abortAfter = 2;
  setup.interrupted = &interrupted;
  HostOnly h(MakeImage(2, 2, 1, false, 8), nullptr, setup);
  HostState* previous = gHost;
  // abortProc takes no arguments and finds its session through this global. The checks below are
  // EXPECTs, so a failure does not return early and the old pointer is put back at the end.
  gHost = &h.session.State();
  EXPECT_FALSE(h.r.abortProc());
  EXPECT_FALSE(h.r.abortProc());
  EXPECT_TRUE(h.r.abortProc());
  // A negative count turns the limit off. The next poll is false again, so an earlier true answer
  // does not stick.
  h.session.State().abortAfter = -1;
  EXPECT_FALSE(h.r.abortProc());
  interrupted = 1;
  EXPECT_TRUE(h.r.abortProc());
  gHost = previous;
}

// The suite functions carry no state of their own and reach the host's writers and handles through
// gHost, which must point at state_ for the whole test. TearDown restores it even when an ASSERT
// ends the test early.
class DescriptorSuitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillDescriptorProcs(read_, write_);
    previous_ = gHost;
    gHost = &state_;
  }
  void TearDown() override { gHost = previous_; }
  ReadDescriptorProcs read_;
  WriteDescriptorProcs write_;
  HostState state_;
  HostState* previous_ = nullptr;
};

TEST_F(DescriptorSuitesTest, TablesAreCompleteAtVersionZero) {
  EXPECT_EQ(read_.readDescriptorProcsVersion, 0);
  EXPECT_EQ(read_.numReadDescriptorProcs, 18);
  EXPECT_EQ(write_.writeDescriptorProcsVersion, 0);
  EXPECT_EQ(write_.numWriteDescriptorProcs, 16);
  void* readProcs[18];
  // The function pointers lie one after another from the first entry on, so they can be copied out
  // as an array and checked one by one for gaps.
  std::memcpy(readProcs, &read_.openReadDescriptorProc, sizeof readProcs);
  for (void* p : readProcs) EXPECT_NE(p, nullptr);
  void* writeProcs[16];
  std::memcpy(writeProcs, &write_.openWriteDescriptorProc, sizeof writeProcs);
  for (void* p : writeProcs) EXPECT_NE(p, nullptr);
}

TEST_F(DescriptorSuitesTest, WrittenItemsAreReadBackInOrderWithTheirTypes) {
  PIWriteDescriptor w = write_.openWriteDescriptorProc();
  ASSERT_NE(w, nullptr);
  const double horizon = 50.25;
  // The length is 8, without a terminating zero; the size of the handle is what carries it to the
  // reader.
  Handle text = state_.handles.FromBytes("lake.q8r", 8);
  EXPECT_EQ(write_.putIntegerProc(w, FourCC("0001"), 46), noErr);
  EXPECT_EQ(write_.putFloatProc(w, FourCC("0019"), &horizon), noErr);
  EXPECT_EQ(write_.putEnumeratedProc(w, FourCC("GLUE"), FourCC("GLty"), FourCC("GL62")), noErr);
  EXPECT_EQ(write_.putTextProc(w, FourCC("NvPr"), text), noErr);
  EXPECT_EQ(write_.putIntegerProc(w, FourCC("0001"), 47), noErr);  // replaces the first
  PIDescriptorHandle d = nullptr;
  EXPECT_EQ(write_.closeWriteDescriptorProc(w, &d), noErr);
  ASSERT_NE(d, nullptr);
  // Closing hands the descriptor over and removes the writer from the host's list.
  EXPECT_TRUE(state_.writers.empty());

  // The list of wanted keys ends with 0. NvPr is not in it, yet the fourth getKeyProc below still
  // delivers that item.
  const DescriptorKeyID keys[] = {FourCC("0001"), FourCC("0019"), FourCC("GLUE"), 0};
  PIReadDescriptor r = read_.openReadDescriptorProc(d, keys);
  ASSERT_NE(r, nullptr);
  DescriptorKeyID key = 0;
  DescType type = 0;
  int32 flags = -1;
  int32 i = 0;
  double f = 0;
  DescEnum e = 0;
  // getKeyProc moves to the next item, and the getters read the current one. The replaced integer
  // comes first with its new value 47, so it kept its original place.
  ASSERT_TRUE(read_.getKeyProc(r, &key, &type, &flags));
  EXPECT_EQ(key, FourCC("0001"));
  EXPECT_EQ(type, kDescInteger);
  EXPECT_EQ(read_.getFloatProc(r, &f), noErr);  // an integer reads as a float too
  EXPECT_EQ(read_.getIntegerProc(r, &i), noErr);
  EXPECT_EQ(i, 47);
  ASSERT_TRUE(read_.getKeyProc(r, &key, &type, &flags));
  EXPECT_EQ(key, FourCC("0019"));
  // A float is not cut down to an integer. The refusal leaves the item in place, so the next call
  // can still read it.
  EXPECT_EQ(read_.getIntegerProc(r, &i), kHostWrongType);
  EXPECT_EQ(read_.getFloatProc(r, &f), noErr);
  EXPECT_EQ(f, 50.25);
  ASSERT_TRUE(read_.getKeyProc(r, &key, &type, &flags));
  EXPECT_EQ(read_.getEnumeratedProc(r, &e), noErr);
  EXPECT_EQ(e, FourCC("GL62"));
  ASSERT_TRUE(read_.getKeyProc(r, &key, &type, &flags));
  Handle got = nullptr;
  EXPECT_EQ(read_.getTextProc(r, &got), noErr);
  ASSERT_TRUE(state_.handles.Valid(got));
  EXPECT_EQ(std::string(state_.handles.Lock(got), size_t(state_.handles.Size(got))), "lake.q8r");
  EXPECT_FALSE(read_.getKeyProc(r, &key, &type, &flags));
  EXPECT_EQ(read_.closeReadDescriptorProc(r), noErr);
  EXPECT_EQ(read_.closeReadDescriptorProc(r), kHostParamErr);  // a closed reader is gone
  EXPECT_EQ(read_.openReadDescriptorProc(nullptr, keys), nullptr);
}

}  // namespace
