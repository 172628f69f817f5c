// A small in-memory host for compositing and render-driver tests: a
// FilterRecord whose advanceState serves the requested rectangles from an
// interleaved image, replicating edge pixels outside it, reducing by the
// input rate, and writing each output buffer back at the next advance.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "platform/PluginApi.h"
#include "settings/ParamBlock.h"

namespace fakehost {

struct HostImage {
  int32_t width = 0, height = 0, planes = 0, elementBytes = 1;
  std::vector<uint8_t> bytes;

  void Resize(int32_t w, int32_t h, int32_t p, int32_t e) {
    width = w;
    height = h;
    planes = p;
    elementBytes = e;
    bytes.assign(size_t(w) * h * p * e, 0);
  }
  uint8_t* At(int32_t x, int32_t y) {
    if (x < 0) x = 0;
    if (x >= width) x = width - 1;
    if (y < 0) y = 0;
    if (y >= height) y = height - 1;
    return bytes.data() + (size_t(y) * width + x) * planes * elementBytes;
  }
  template <typename T>
  T Get(int32_t x, int32_t y, int32_t plane) {
    T v;
    std::memcpy(&v, At(x, y) + plane * elementBytes, sizeof v);
    return v;
  }
  template <typename T>
  void Set(int32_t x, int32_t y, int32_t plane, T v) {
    std::memcpy(At(x, y) + plane * elementBytes, &v, sizeof v);
  }
};

class FakeHost {
 public:
  // mode and depth as the host reports them; planes counts the
  // transparency plane when there is one.
  FakeHost(int32_t width, int32_t height, int32_t planes, int16_t mode, int32_t depth) {
    std::memset(&record, 0, sizeof record);
    record.imageMode = mode;
    record.depth = depth;
    record.planes = int16_t(planes);
    record.filterRect = {0, 0, int16_t(height), int16_t(width)};
    record.imageSize = {int16_t(height), int16_t(width)};
    record.advanceState = &FakeHost::Advance;
    record.abortProc = &FakeHost::Abort;
    record.progressProc = &FakeHost::Progress;
    record.displayPixels = &FakeHost::Display;
    record.samplingSupport = 1;
    record.filterCase = filterCaseFlatImageNoSelection;
    record.inLayerPlanes = int16_t(planes);
    const int32_t e = depth == 32 ? 4 : depth == 16 ? 2 : 1;
    image.Resize(width, height, planes, e);
    output.Resize(width, height, planes, e);
  }

  // Gives the layer a transparency plane after `colourPlanes`.
  void WithTransparency(int32_t colourPlanes) {
    record.filterCase = filterCaseEditableTransparencyNoSelection;
    record.inLayerPlanes = int16_t(colourPlanes);
    record.outLayerPlanes = int16_t(colourPlanes);
  }
  void WithMask() {
    record.haveMask = 1;
    mask.Resize(image.width, image.height, 1, 1);
  }

  // Copies the input image into the output, as the host does before a run.
  void ResetOutput() { output.bytes = image.bytes; }

  // Makes this host the current one (gFilterRecord and friends).
  void Install(ParamBlock* params, PluginGlobals* globals, int16_t* result) {
    current_ = this;
    ResetOutput();
    gFilterRecord = &record;
    gParams = params;
    gGlobals = globals;
    gResult = result;
  }

  // Writes back the output buffer of the last advance.
  void Flush() {
    if (!outPending_) return;
    outPending_ = false;
    if (outScale_ != 1) return;  // reduced buffers are views, never written back
    const int32_t e = output.elementBytes;
    const int32_t n = outHi_ - outLo_ + 1;
    const int32_t w = outRect_.right - outRect_.left;
    for (int32_t y = outRect_.top; y < outRect_.bottom; ++y)
      for (int32_t x = outRect_.left; x < outRect_.right; ++x) {
        if (x < 0 || y < 0 || x >= output.width || y >= output.height) continue;
        const uint8_t* from =
            outBuf_.data() + size_t(y - outRect_.top) * w * n * e + size_t(x - outRect_.left) * n * e;
        std::memcpy(output.At(x, y) + outLo_ * e, from, size_t(n) * e);
      }
  }

  static OSErr Advance() { return current_->DoAdvance(); }

  FilterRecord record;
  HostImage image, output, mask;
  int32_t advances = 0;
  int32_t fullTileRequests = 0;  // requests 512 columns wide
  int32_t failFrom = 0;          // from this advance on (counting from 1) answer failCode
  OSErr failCode = 0;
  int32_t progressCalls = 0;

 private:
  static FakeHost* current_;
  static Boolean Abort() { return 0; }
  static void Progress(int32_t, int32_t) { ++current_->progressCalls; }
  static OSErr Display(const PSPixelMap*, const VRect*, int32_t, int32_t, void*) { return 0; }

  static IRect Get(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

  // A reduced view: pixel (x, y) of the request is image pixel (x s, y s).
  void Fill(HostImage& from, const IRect& r, int32_t lo, int32_t hi, int32_t s,
            std::vector<uint8_t>& buf, int32_t* rowBytes) {
    const int32_t e = from.elementBytes, n = hi - lo + 1;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    buf.assign(size_t(w > 0 ? w : 0) * (h > 0 ? h : 0) * n * e + 16, 0);
    *rowBytes = w * n * e;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        std::memcpy(buf.data() + size_t(y) * w * n * e + size_t(x) * n * e,
                    from.At((r.left + x) * s, (r.top + y) * s) + lo * e, size_t(n) * e);
  }

  OSErr DoAdvance() {
    ++advances;
    if (failFrom > 0 && advances >= failFrom) return failCode;
    Flush();
    const int32_t s = record.inputRate > 65536 ? record.inputRate / 65536 : 1;
    const IRect in = Get(record.inRect), out = Get(record.outRect);
    if (in.right - in.left == 512) ++fullTileRequests;
    Fill(image, in, record.inLoPlane, record.inHiPlane, s, inBuf_, &record.inRowBytes);
    record.inData = inBuf_.data();
    Fill(output, out, record.outLoPlane, record.outHiPlane, s, outBuf_, &record.outRowBytes);
    record.outData = outBuf_.data();
    outRect_ = out;
    outLo_ = record.outLoPlane;
    outHi_ = record.outHiPlane;
    outScale_ = s;
    outPending_ = true;
    if (record.haveMask) {
      const int32_t ms = record.maskRate > 65536 ? record.maskRate / 65536 : 1;
      Fill(mask, Get(record.maskRect), 0, 0, ms, maskBuf_, &record.maskRowBytes);
      record.maskData = maskBuf_.data();
    }
    return noErr;
  }

  std::vector<uint8_t> inBuf_, outBuf_, maskBuf_;
  IRect outRect_ = {0, 0, 0, 0};
  int32_t outLo_ = 0, outHi_ = 0, outScale_ = 1;
  bool outPending_ = false;
};

inline FakeHost* FakeHost::current_ = nullptr;

// The working state a test owns: settings, globals and the result word.
struct TestState {
  TestState() {
    params = std::make_unique<ParamBlock>();
    std::memset(static_cast<void*>(params.get()), 0, sizeof(ParamBlock));
    ResetParamBlock(*params);
    globals.reset(static_cast<PluginGlobals*>(std::calloc(1, sizeof(PluginGlobals))));
  }
  ~TestState() {
    gFilterRecord = nullptr;
    gParams = nullptr;
    gGlobals = nullptr;
    gResult = nullptr;
  }
  struct Free {
    void operator()(PluginGlobals* g) const { std::free(g); }
  };
  std::unique_ptr<ParamBlock> params;
  std::unique_ptr<PluginGlobals, Free> globals;
  int16_t result = 0;
};

}  // namespace fakehost
