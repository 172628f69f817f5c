#include "app/HostCallbacks.h"

#include "app/DialogHost.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/DescriptorSuites.h"
#include "app/ResultCodes.h"

HostState* gHost = nullptr;

// Descriptor sessions still in these sets are deleted here. gHost is cleared only if it points at
// this state, so another active one is left alone.
HostState::~HostState() {
  for (DescriptorReadSession* r : readers) delete r;
  for (DescriptorWriteSession* w : writers) delete w;
  if (gHost == this) gHost = nullptr;
}

namespace {

// Requests above this size are answered with "out of memory".
constexpr int64_t kMaxRequestBytes = int64_t(1) << 31;
// Bounds the request log in HostCounters, which would otherwise grow with every tile of a long
// run.
constexpr size_t kMaxRecordedRequests = 4096;

// Negative padding values choose a behaviour: repeat the edge, leave zeros, or fail with
// kHostBoundsErr. Values from 0 up are themselves the fill value.
enum : int16_t { kPadReplicate = -1, kPadNone = -2, kPadError = -3 };

// Both the structure and the plug-in's flag are needed; without the flag the 16-bit rectangles are
// the ones read.
bool Uses32Bit(const FilterRecord& r) {
  return r.bigDocumentData && r.bigDocumentData->PluginUsing32BitCoordinates;
}
VRect Widen(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }
int16_t Narrow(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }
Rect NarrowRect(const VRect& r) {
  return {Narrow(r.top), Narrow(r.left), Narrow(r.bottom), Narrow(r.right)};
}
bool EmptyRect(const VRect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Both forms of a requested rectangle agree after an advance.
void SyncRect(FilterRecord& r, Rect& small, VRect& big, const VRect& value) {
  // The 16-bit form saturates, so a right edge of 40000 reads 32767 there and stays exact only in
  // the 32-bit form.
  small = NarrowRect(value);
  if (r.bigDocumentData) big = value;
}

// The bytes of one element of padding value v (0..255) at a depth.
void PaddingElement(int32_t depth, int16_t v, uint8_t out[4]) {
  std::memset(out, 0, 4);
  // Negative values are modes, not colours, and leave the element zero; kPadNone relies on this.
  if (v < 0) return;
  if (depth == 8) {
    out[0] = uint8_t(v);
  } else if (depth == 16) {
    // 16-bit elements run from 0 to 32768, not 65535: 255 gives 32768 and 128 gives 16448.
    uint16_t e = uint16_t((uint32_t(v) * 32768u + 127u) / 255u);
    std::memcpy(out, &e, 2);
  } else {
    float f = float(v) / 255.0f;
    std::memcpy(out, &f, 4);
  }
}

// One pixel's requested elements. A sampled request (a reduced preview)
// copies pixel by pixel; the usual sizes are fixed-size copies the compiler
// inlines, where a call to memcpy per pixel cost more than the copy.
inline void CopySpan(uint8_t* to, const uint8_t* from, int64_t span) {
  switch (span) {
    case 1: *to = *from; break;
    case 2: std::memcpy(to, from, 2); break;
    case 3: std::memcpy(to, from, 3); break;
    case 4: std::memcpy(to, from, 4); break;
    case 6: std::memcpy(to, from, 6); break;
    case 8: std::memcpy(to, from, 8); break;
    case 12: std::memcpy(to, from, 12); break;
    case 16: std::memcpy(to, from, 16); break;
    default: std::memcpy(to, from, size_t(span)); break;
  }
}

// Fills `buffer` with the planes lo..hi of `rect` (in reduced coordinates at
// `rate`, 16.16) of an interleaved image of `planes` elements of `elem` bytes.
OSErr FillRequest(const uint8_t* pixels, int32_t width, int32_t height, int32_t planes,
                  int32_t depth, VRect rect, int32_t lo, int32_t hi, int32_t rate,
                  int16_t padding, std::vector<uint8_t>& buffer, int32_t* rowBytes) {
  const int64_t elem = ElementBytes(depth);
  const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
  const int64_t n = hi - lo + 1;
  const int64_t bytes = w * h * n * elem;
  if (bytes > kMaxRequestBytes || w * n * elem > 0x7fffffff) return memFullErr;
  try {
    // Every byte is written below (pixels or padding), so the buffer is not
    // cleared first; its memory is kept from one request to the next.
    buffer.resize(size_t(bytes));
  } catch (...) {
    return memFullErr;
  }
  *rowBytes = int32_t(w * n * elem);
  // Source column of every requested column, or -1 for padding.
  std::vector<int64_t> columns(static_cast<size_t>(w));
  for (int64_t x = 0; x < w; ++x) {
    int64_t sx = ((int64_t(rect.left) + x) * rate) >> 16;
    if (sx < 0 || sx >= width) {
      if (padding == kPadError) return kHostBoundsErr;
      if (padding == kPadReplicate) sx = std::clamp<int64_t>(sx, 0, width - 1);
      else sx = -1;
    }
    columns[size_t(x)] = sx;
  }
  uint8_t pad[4];
  PaddingElement(depth, padding, pad);
  const int64_t pixelBytes = int64_t(planes) * elem;
  const int64_t sourceRow = pixelBytes * width;
  const int64_t span = n * elem;
  const bool contiguous = rate == 65536 && lo == 0 && hi == planes - 1;
  // The columns in runs, found once for all rows: a padding column, a run of
  // consecutive source columns (one copy when every plane is requested at
  // full size) or one sampled column. Looked for again in every row, the
  // runs took about 40 % of the host's time for a plug-in's tile requests.
  struct ColumnRun {
    int64_t x, sx, count;
  };
  std::vector<ColumnRun> runs;
  for (int64_t x = 0; x < w;) {
    const int64_t sx = columns[size_t(x)];
    int64_t count = 1;
    if (sx >= 0 && contiguous)
      while (x + count < w && columns[size_t(x + count)] == sx + count) ++count;
    runs.push_back({x, sx, count});
    x += count;
  }
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* dst = buffer.data() + y * *rowBytes;
    int64_t sy = ((int64_t(rect.top) + y) * rate) >> 16;
    if (sy < 0 || sy >= height) {
      if (padding == kPadError) return kHostBoundsErr;
      if (padding != kPadReplicate) {
        for (int64_t e = 0; e < w * n; ++e) std::memcpy(dst + e * elem, pad, size_t(elem));
        continue;
      }
      sy = std::clamp<int64_t>(sy, 0, height - 1);
    }
    const uint8_t* src = pixels + sy * sourceRow;
    for (const ColumnRun& run : runs) {
      if (run.sx < 0) {
        for (int64_t e = 0; e < n; ++e)
          std::memcpy(dst + run.x * span + e * elem, pad, size_t(elem));
      } else if (contiguous) {
        std::memcpy(dst + run.x * span, src + run.sx * pixelBytes, size_t(run.count * span));
      } else {
        CopySpan(dst + run.x * span, src + run.sx * pixelBytes + lo * elem, span);
      }
    }
  }
  return noErr;
}

void ClearInput(FilterRecord& r) {
  r.inData = nullptr;
  r.inRowBytes = 0;
}

// Whether the host applies the selection itself when it writes the output
// back: unselected pixels keep the source.
bool BlendsSelection(const FilterRecord& r, const HostState& s) {
  return r.autoMask && r.haveMask && s.mask && s.source;
}

// Whether the plug-in may write the output rectangle straight into the
// output image: every plane, inside the image, and no selection that the
// host blends in at the write-back.
bool DirectOutput(const FilterRecord& r, const HostState& s, const VRect& out) {
  const HostImage& o = *s.output;
  return !BlendsSelection(r, s) && r.outLoPlane == 0 && r.outHiPlane == ImagePlanes(o) - 1 &&
         out.left >= 0 && out.top >= 0 && out.right <= o.width && out.bottom <= o.height &&
         RowBytes(o) <= 0x7fffffff;
}

}  // namespace

VRect RequestedInRect(const FilterRecord& r) {
  return Uses32Bit(r) ? r.bigDocumentData->inRect32 : Widen(r.inRect);
}
VRect RequestedOutRect(const FilterRecord& r) {
  return Uses32Bit(r) ? r.bigDocumentData->outRect32 : Widen(r.outRect);
}
VRect RequestedMaskRect(const FilterRecord& r) {
  return Uses32Bit(r) ? r.bigDocumentData->maskRect32 : Widen(r.maskRect);
}

void FlushPendingOutput() {
  HostState* s = gHost;
  if (!s || !s->outputPending) return;
  s->outputPending = false;
  if (!s->output || s->outBuffer.empty()) return;
  HostImage& img = *s->output;
  const FilterRecord& r = *s->record;
  const VRect rect = s->pendingRect;
  const int64_t elem = ElementBytes(img.depth);
  const int64_t n = s->pendingHiPlane - s->pendingLoPlane + 1;
  const int64_t span = n * elem;
  const int64_t w = int64_t(rect.right) - rect.left;
  const int64_t pixelBytes = PixelBytes(img);
  const bool blendMask = BlendsSelection(r, *s);
  const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, img.height);
  const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, img.width);
  // Without a selection to blend and with every plane requested, a row of
  // the buffer is the image's row as it lies in memory: one copy per row
  // (a copy per pixel cost a tenth of a second on a 12 MP image).
  const bool wholeRows = !blendMask && n == ImagePlanes(img);
  for (int32_t y = top; y < bottom; ++y) {
    const uint8_t* src = s->outBuffer.data() + (int64_t(y) - rect.top) * w * span;
    uint8_t* dst = img.pixels.data() + int64_t(y) * RowBytes(img);
    if (wholeRows) {
      if (right > left)
        std::memcpy(dst + int64_t(left) * pixelBytes, src + (int64_t(left) - rect.left) * span,
                    size_t(int64_t(right - left) * span));
      continue;
    }
    for (int32_t x = left; x < right; ++x) {
      const uint8_t* from = src + (int64_t(x) - rect.left) * span;
      uint8_t* to = dst + int64_t(x) * pixelBytes + s->pendingLoPlane * elem;
      if (!blendMask) {
        CopySpan(to, from, span);
        continue;
      }
      // The host applies the selection itself: unselected pixels keep the source.
      const double m = (*s->mask)[size_t(y) * size_t(img.width) + size_t(x)] / 255.0;
      const uint8_t* orig = s->source->pixels.data() + (to - img.pixels.data());
      for (int64_t e = 0; e < n; ++e) {
        if (img.depth == 8) {
          double v = orig[e] + (from[e] - orig[e]) * m;
          to[e] = uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
        } else if (img.depth == 16) {
          uint16_t a, b;
          std::memcpy(&a, orig + 2 * e, 2);
          std::memcpy(&b, from + 2 * e, 2);
          uint16_t v = uint16_t(std::clamp(a + (double(b) - a) * m + 0.5, 0.0, 65535.0));
          std::memcpy(to + 2 * e, &v, 2);
        } else {
          float a, b;
          std::memcpy(&a, orig + 4 * e, 4);
          std::memcpy(&b, from + 4 * e, 4);
          float v = float(a + (double(b) - a) * m);
          std::memcpy(to + 4 * e, &v, 4);
        }
      }
    }
  }
}

OSErr HostAdvanceState() {
  HostState* s = gHost;
  if (!s || !s->record || !s->source) return kHostParamErr;
  FilterRecord& r = *s->record;
  FlushPendingOutput();
  const HostImage& img = *s->source;
  const int32_t planes = ImagePlanes(img);
  const bool sampling = r.samplingSupport != 0;

  VRect in = RequestedInRect(r), out = RequestedOutRect(r), mask = RequestedMaskRect(r);
  BigDocumentStruct* big = r.bigDocumentData;
  SyncRect(r, r.inRect, big ? big->inRect32 : in, in);
  SyncRect(r, r.outRect, big ? big->outRect32 : out, out);
  SyncRect(r, r.maskRect, big ? big->maskRect32 : mask, mask);

  auto badPlanes = [&](int16_t lo, int16_t hi) { return lo < 0 || hi < lo || hi >= planes; };
  OSErr err = noErr;

  ClearInput(r);
  if (!EmptyRect(in)) {
    if (badPlanes(r.inLoPlane, r.inHiPlane)) return kHostParamErr;
    int32_t rate = sampling ? r.inputRate : 65536;
    if (rate <= 0) return kHostParamErr;
    if (rate == 65536 && r.inLoPlane == 0 && r.inHiPlane == planes - 1 && in.left >= 0 &&
        in.top >= 0 && in.right <= img.width && in.bottom <= img.height &&
        RowBytes(img) <= 0x7fffffff) {
      // Every plane at full size inside the image: the plug-in reads the
      // image's own rows (it only reads its input). A render loads the
      // picture in 512 x 512 tiles, each a request, and copying each into
      // the buffer first held the plug-in's calling thread (and its waiting
      // workers) for the time of a serial copy of the whole picture.
      r.inData = const_cast<uint8_t*>(img.pixels.data()) + int64_t(in.top) * RowBytes(img) +
                 int64_t(in.left) * PixelBytes(img);
      r.inRowBytes = int32_t(RowBytes(img));
    } else {
      int32_t rowBytes = 0;
      err = FillRequest(img.pixels.data(), img.width, img.height, planes, img.depth, in,
                        r.inLoPlane, r.inHiPlane, rate, r.inputPadding, s->inBuffer, &rowBytes);
      if (err) return err;
      r.inData = s->inBuffer.data();
      r.inRowBytes = rowBytes;
    }
    r.inColumnBytes = int32_t((r.inHiPlane - r.inLoPlane + 1) * ElementBytes(img.depth));
    r.inPlaneBytes = ElementBytes(img.depth);
    if (s->counters.inRequests.size() < kMaxRecordedRequests) {
      s->counters.inRequests.push_back(in);
      s->counters.inRates.push_back(rate);
    }
  }

  r.outData = nullptr;
  r.outRowBytes = 0;
  if (!EmptyRect(out) && s->output) {
    if (badPlanes(r.outLoPlane, r.outHiPlane)) return kHostParamErr;
    if (DirectOutput(r, *s, out)) {
      // Every plane inside the image, with no selection for the host to
      // apply: the plug-in writes the output image's own rows, which hold
      // its current pixels. Copying the rectangle into a buffer and back at
      // the next advance gave the same pixels, but the render's 512 x 512
      // load requests (which ask for the output too) each cost the calling
      // thread two 1 MB copies while every worker waited.
      HostImage& o = *s->output;
      r.outData =
          o.pixels.data() + int64_t(out.top) * RowBytes(o) + int64_t(out.left) * PixelBytes(o);
      r.outRowBytes = int32_t(RowBytes(o));
    } else {
      int32_t rowBytes = 0;
      // The output buffer starts as the image's current pixels, so whatever
      // the plug-in leaves alone is written back unchanged.
      err = FillRequest(s->output->pixels.data(), img.width, img.height, planes, img.depth, out,
                        r.outLoPlane, r.outHiPlane, 65536, kPadNone, s->outBuffer, &rowBytes);
      if (err) return err;
      r.outData = s->outBuffer.data();
      r.outRowBytes = rowBytes;
      s->outputPending = true;
      s->pendingRect = out;
      s->pendingLoPlane = r.outLoPlane;
      s->pendingHiPlane = r.outHiPlane;
    }
    r.outColumnBytes = int32_t((r.outHiPlane - r.outLoPlane + 1) * ElementBytes(img.depth));
    r.outPlaneBytes = ElementBytes(img.depth);
  }

  r.maskData = nullptr;
  r.maskRowBytes = 0;
  if (r.haveMask && s->mask && !EmptyRect(mask)) {
    int32_t rate = sampling ? r.maskRate : 65536;
    if (rate <= 0) return kHostParamErr;
    int32_t rowBytes = 0;
    err = FillRequest(s->mask->data(), img.width, img.height, 1, 8, mask, 0, 0, rate,
                      r.maskPadding, s->maskBuffer, &rowBytes);
    if (err) return err;
    r.maskData = s->maskBuffer.data();
    r.maskRowBytes = rowBytes;
  }
  return noErr;
}

// The entry the plug-in calls: it counts the call and turns an exception into an error code, so
// that none passes through the plug-in's frames.
OSErr HostAdvanceStateProc() {
  try {
    if (gHost) ++gHost->counters.advanceCalls;
    if (gHost && gHost->onPoll) gHost->onPoll();
    return HostAdvanceState();
  } catch (...) {
    return memFullErr;
  }
}

Boolean HostAbortProc() {
  HostState* s = gHost;
  if (!s) return false;
  ++s->counters.abortCalls;
  // A failure while showing the run is swallowed, so the checks for stopping below still take
  // place.
  if (s->onPoll) {
    try {
      s->onPoll();
    } catch (...) {
    }
  }
  if (s->interrupted && *s->interrupted) return true;
  if (s->abortQuery && s->abortQuery()) return true;
  // The current poll is already counted: with abortAfter at 2 the first two polls answer false and
  // the third true, and at 0 the first one does. Negative values switch this off.
  return s->abortAfter >= 0 && s->counters.abortCalls > s->abortAfter;
}

void HostProgressProc(int32 done, int32 total) {
  HostState* s = gHost;
  if (!s) return;
  ++s->counters.progressCalls;
  s->counters.lastProgressDone = done;
  s->counters.lastProgressTotal = total;
  // The counters above record every report, but onProgress is spared totals of zero or less, which
  // it could not turn into a fraction.
  if (!s->onProgress || total <= 0) return;
  try {
    s->onProgress(done, total);
  } catch (...) {
    // Showing progress never fails the plug-in's run.
  }
}

OSErr HostDisplayPixelsProc(const PSPixelMap* source, const VRect* srcRect, int32 dstRow,
                            int32 dstCol, void* platformContext) {
  if (gHost) ++gHost->counters.displayPixelsCalls;
  if (!source || !srcRect) return kHostParamErr;
  if (!platformContext) return noErr;  // no window to show them in
  return DisplayPixelsIntoContext(source, srcRect, dstRow, dstCol, platformContext);
}

OSErr HostColorServicesProc(ColorServicesInfo* info) {
  if (!info) return kHostParamErr;
  // The picker needs the dialog's application; without one choosing is
  // answered as cancelled.
  if (info->selector == plugIncolorServicesChooseColor) return ChooseColourForPlugin(info);
  // Only choosing a colour is offered; other selectors are refused.
  return kHostUnsupported;
}

namespace {

// Like the buffer allocation below, reports an exception as a failed allocation, here by a null
// handle.
Handle HostNewHandleProc(int32 size) {
  try {
    return gHost ? gHost->handles.New(size) : nullptr;
  } catch (...) {
    return nullptr;
  }
}
void HostDisposeHandleProc(Handle h) {
  if (gHost) gHost->handles.Dispose(h);
}
int32 HostGetHandleSizeProc(Handle h) { return gHost ? gHost->handles.Size(h) : 0; }
OSErr HostSetHandleSizeProc(Handle h, int32 size) {
  return gHost ? gHost->handles.SetSize(h, size) : OSErr(kHostParamErr);
}
// The second argument is ignored here and in HostLockBufferProc.
Ptr HostLockHandleProc(Handle h, Boolean) { return gHost ? gHost->handles.Lock(h) : nullptr; }
void HostUnlockHandleProc(Handle h) {
  if (gHost) gHost->handles.Unlock(h);
}
// Does nothing, but fills its place in the table so that a plug-in can call it.
void HostRecoverSpaceProc(int32) {}

OSErr HostAllocateBufferProc(int32 size, BufferID* id) {
  try {
    return gHost ? gHost->buffers.Allocate(size, id) : OSErr(memFullErr);
  } catch (...) {
    return memFullErr;
  }
}
Ptr HostLockBufferProc(BufferID id, Boolean) { return gHost ? gHost->buffers.Lock(id) : nullptr; }
void HostUnlockBufferProc(BufferID id) {
  if (gHost) gHost->buffers.Unlock(id);
}
void HostFreeBufferProc(BufferID id) {
  if (gHost) gHost->buffers.Free(id);
}
int32 HostBufferSpaceProc() { return gHost ? gHost->buffers.Space() : 0; }

}  // namespace

// Each table is cleared before it is filled, so calling this again also discards a descriptor or
// play mode set earlier.
void FillHostProcTables(HostProcTables& t) {
  t.handleProcs = {};
  t.handleProcs.handleProcsVersion = 1;
  t.handleProcs.numHandleProcs = 8;
  t.handleProcs.newProc = HostNewHandleProc;
  t.handleProcs.disposeProc = HostDisposeHandleProc;
  t.handleProcs.getSizeProc = HostGetHandleSizeProc;
  t.handleProcs.setSizeProc = HostSetHandleSizeProc;
  t.handleProcs.lockProc = HostLockHandleProc;
  t.handleProcs.unlockProc = HostUnlockHandleProc;
  t.handleProcs.recoverSpaceProc = HostRecoverSpaceProc;
  // Regular handles are disposed of in the same way as those from newProc.
  t.handleProcs.disposeRegularHandleProc = HostDisposeHandleProc;

  t.bufferProcs = {};
  t.bufferProcs.bufferProcsVersion = kCurrentBufferProcsVersion;
  t.bufferProcs.numBufferProcs = 6;
  t.bufferProcs.allocateProc = HostAllocateBufferProc;
  t.bufferProcs.lockProc = HostLockBufferProc;
  t.bufferProcs.unlockProc = HostUnlockBufferProc;
  t.bufferProcs.freeProc = HostFreeBufferProc;
  t.bufferProcs.spaceProc = HostBufferSpaceProc;

  FillDescriptorProcs(t.readProcs, t.writeProcs);
  t.descriptorParameters = {};
  t.descriptorParameters.descriptorParametersVersion = 0;
  // These point into the same HostProcTables, so t has to stay where it is: a copy would still
  // refer to the original's procedures.
  t.descriptorParameters.readDescriptorProcs = &t.readProcs;
  t.descriptorParameters.writeDescriptorProcs = &t.writeProcs;
  t.platformData = {};
  t.bigDocument = {};
}

// Stores only addresses, so t must outlive every use of the record. All callbacks are set; a
// caller who wants to withhold one nulls it afterwards.
void InstallHostCallbacks(FilterRecord& r, HostProcTables& t) {
  r.abortProc = HostAbortProc;
  r.progressProc = HostProgressProc;
  r.advanceState = HostAdvanceStateProc;
  r.displayPixels = HostDisplayPixelsProc;
  r.colorServices = HostColorServicesProc;
  r.handleProcs = &t.handleProcs;
  r.bufferProcs = &t.bufferProcs;
  r.descriptorParameters = &t.descriptorParameters;
  r.platformData = &t.platformData;
  r.bigDocumentData = &t.bigDocument;
}
