// The host program's own filter session, run inside the test process: the
// FilterRecord, advanceState, the handle and buffer callbacks, progress and
// abort are those `nuvra` hands the plug-in, over an image held here. Tests of
// the plug-in's inner parts (compositing, loading the host image, the render
// drivers) install it as the current host and call those parts directly, so
// every request they make is served by the real host code.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/FilterSession.h"
#include "app/HostCallbacks.h"
#include "app/HostImage.h"
#include "app/PluginLoader.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "platform/PluginApi.h"
#include "settings/ParamBlock.h"
#include "support/host_images.h"

namespace testsupport {

// -----------------------------------------------------------------------------
// Pixels of a host image
// -----------------------------------------------------------------------------

// Element `plane` of pixel (x, y); coordinates outside the image are moved to
// its nearest edge, so a test can read "the pixel the host replicates".
inline uint8_t* ElementAt(HostImage& image, int32_t x, int32_t y, int32_t plane) {
  x = x < 0 ? 0 : x >= image.width ? image.width - 1 : x;
  y = y < 0 ? 0 : y >= image.height ? image.height - 1 : y;
  return image.pixels.data() + size_t(y) * size_t(RowBytes(image)) + size_t(x) * size_t(PixelBytes(image)) +
         size_t(plane) * size_t(ElementBytes(image.depth));
}
template <typename T>
T PixelAt(const HostImage& image, int32_t x, int32_t y, int32_t plane) {
  T v;
  std::memcpy(&v, ElementAt(const_cast<HostImage&>(image), x, y, plane), sizeof v);
  return v;
}
template <typename T>
void SetPixel(HostImage& image, int32_t x, int32_t y, int32_t plane, T v) {
  std::memcpy(ElementAt(image, x, y, plane), &v, sizeof v);
}

// -----------------------------------------------------------------------------
// The plug-in's side: settings, working state and result word
// -----------------------------------------------------------------------------

// The working state a test owns, as the plug-in finds it in the host's
// handles during a call: settings at their defaults, zeroed globals and the
// result word. Leaves the process-wide pointers empty when it goes.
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

// -----------------------------------------------------------------------------
// The host
// -----------------------------------------------------------------------------

class InProcessHost {
 public:
  // A width x height image of `planes` planes at a depth of 8, 16 or 32
  // bits, all elements zero: 1 gray, 3 RGB, and 2 or 4 the same with the
  // layer's transparency plane last (the host keeps no other layouts).
  // `mode` is the image mode the record reports.
  InProcessHost(int32_t width, int32_t height, int32_t planes, int16_t mode, int32_t depth) {
    mode_ = mode;
    const bool alpha = planes == 2 || planes == 4;
    image = BlankHostImage(width, height, alpha ? planes - 1 : planes, alpha, depth);
    // Selectors are never called through this host, but the session is given
    // the plug-in linked into the test, not a stand-in.
    plugin_.main = &NuvraPluginMain;
    Open();
  }
  ~InProcessHost() {
    if (gHost == &session_->State()) gHost = nullptr;
    if (current_ == this) current_ = nullptr;
  }
  InProcessHost(const InProcessHost&) = delete;
  InProcessHost& operator=(const InProcessHost&) = delete;

  // Makes the plane after `colourPlanes` the layer's transparency (the image
  // keeps its plane count). Reopens the session, so it comes before any
  // change to the record.
  void WithTransparency(int32_t colourPlanes) {
    const int32_t planes = ImagePlanes(image);
    image.colorPlanes = colourPlanes;
    image.hasAlpha = planes > colourPlanes;
    Open();
  }
  // Gives the image a selection, every pixel unselected until SetMask.
  // Reopens the session, as WithTransparency does.
  void WithMask() {
    mask.assign(size_t(image.width) * size_t(image.height), 0);
    haveMask_ = true;
    Open();
  }
  void SetMask(int32_t x, int32_t y, uint8_t value) {
    mask[size_t(y) * size_t(image.width) + size_t(x)] = value;
  }

  // Makes this host the current one for the plug-in (gFilterRecord and the
  // rest) and for the host's callbacks (gHost), and starts the output over
  // from the image as the host does before a run.
  void Install(ParamBlock* params, PluginGlobals* globals, int16_t* result) {
    ResetOutput();
    current_ = this;
    gHost = &session_->State();
    gFilterRecord = &session_->Record();
    gParams = params;
    gGlobals = globals;
    gResult = result;
  }

  // The output starts again as a copy of the image.
  void ResetOutput() { session_->Output().pixels = image.pixels; }
  // Writes back the output rectangle of the last advance, as the next advance
  // or the end of the run would.
  void Flush() { session_->Flush(); }

  // From the nth advance on (counting every advance of the session from 1),
  // answers `code` in front of the host's own advanceState, as a host whose
  // advance fails does; 0 gives the host's own back. The host program has no
  // failure of its own that a plug-in in good order can provoke, so the
  // failure is the test's; every other advance is the host's.
  void FailAdvancesFrom(int32_t n, OSErr code) {
    failFrom_ = n;
    failCode_ = code;
    session_->Record().advanceState = n > 0 ? &FailingAdvance : &HostAdvanceStateProc;
  }

  FilterRecord& Record() { return session_->Record(); }
  HostImage& Output() { return session_->Output(); }
  // What the host holds for this run: handles, buffers, counters.
  HostState& State() { return session_->State(); }
  const HostCounters& Counters() const { return session_->State().counters; }
  // Every advance the plug-in asked for, failed ones included.
  int32_t Advances() const { return Counters().advanceCalls + failedAdvances_; }
  // Input requests of a whole 512-column tile (the source image's loads).
  int32_t FullTileRequests() const {
    int32_t n = 0;
    for (const VRect& r : Counters().inRequests) n += r.right - r.left == 512 ? 1 : 0;
    return n;
  }
  int32_t ProgressCalls() const { return Counters().progressCalls; }

  HostImage image;
  std::vector<uint8_t> mask;  // width x height selection bytes, after WithMask

 private:
  void Open() {
    const bool installed = session_ && gFilterRecord == &session_->Record();
    if (session_ && gHost == &session_->State()) gHost = nullptr;
    session_.reset();
    SessionSetup setup;
    setup.imageMode = mode_;
    session_ = std::make_unique<FilterSession>(plugin_, image, haveMask_ ? &mask : nullptr, setup);
    if (installed) {
      gHost = &session_->State();
      gFilterRecord = &session_->Record();
    }
  }

  static OSErr FailingAdvance() {
    InProcessHost* h = current_;
    if (h->Advances() + 1 >= h->failFrom_) {
      ++h->failedAdvances_;
      return h->failCode_;
    }
    return HostAdvanceStateProc();
  }

  static inline InProcessHost* current_ = nullptr;
  LoadedPlugin plugin_;
  std::unique_ptr<FilterSession> session_;
  int16_t mode_ = 0;
  bool haveMask_ = false;
  int32_t failFrom_ = 0, failedAdvances_ = 0;
  OSErr failCode_ = noErr;
};

}  // namespace testsupport
