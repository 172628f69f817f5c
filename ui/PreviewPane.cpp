// The preview pane.
//
// The preview shows the image reduced by a whole factor (previewScale) from
// the column and row (panX, panY) on. The zoom buttons step that factor by
// one between 1 and the factor that fits the whole image; panning moves the
// view with the host's own pixels (no water) and the water follows on
// release. What the preview buffer holds is the render drivers' business;
// this file decides scale and offset and puts the buffer on screen.
#include "ui/PreviewPane.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "platform/DrawContext.h"
#include "render/RenderDrivers.h"
#include "settings/ParamBlock.h"
#include "ui/ControlTable.h"

namespace {

// The picture area begins this many pixels inside the control. BlitPreview draws its one pixel
// black frame inside this margin, so the inset must stay at least 1.
constexpr int32_t kPreviewInset = 2;

IRect ImageRect() { return GetFilterRect(); }
// At least 1 even for an empty filter rectangle, because PickCentre divides by it and SetupPreview
// uses it to work out the scale.
int32_t ImageWidth() {
  const IRect f = ImageRect();
  return std::max(1, f.right - f.left);
}
int32_t ImageHeight() {
  const IRect f = ImageRect();
  return std::max(1, f.bottom - f.top);
}

WinRect Inset(const WinRect& r, int32_t d) {
  return {r.left + d, r.top + d, r.right - d, r.bottom - d};
}

// Rounds up: CeilDiv(1000, 300) is 1299 / 300 = 4, the smallest whole factor that brings 1000 down
// to 300 or less. A divisor of 0 or below returns a unchanged.
int32_t CeilDiv(int32_t a, int32_t b) { return b > 0 ? (a + b - 1) / b : a; }

// Pan offsets within the image at scale s.
void ClampPan(int32_t s) {
  ParamBlock& p = *gParams;
  const PluginGlobals& g = *gGlobals;
  if (s < 1) s = 1;
  if (p.panX < 0) p.panX = 0;
  if (p.panY < 0) p.panY = 0;
  const IRect f = ImageRect();
  // Each edge is reduced on its own before subtracting, so the size counts whole preview pixels.
  // An image from 0 to 1001 at scale 4 is 250 wide; in a view of 200 the furthest pan is (250 -
  // 200) * 4 = 200 image pixels. An image smaller than the view gets a limit of 0.
  const int32_t wPrime = f.right / s - f.left / s, hPrime = f.bottom / s - f.top / s;
  const int32_t wi = g.previewInner.right - g.previewInner.left;
  const int32_t hi = g.previewInner.bottom - g.previewInner.top;
  const int32_t maxX = std::max(0, (wPrime - wi) * s), maxY = std::max(0, (hPrime - hi) * s);
  if (p.panX > maxX) p.panX = maxX;
  if (p.panY > maxY) p.panY = maxY;
}

// Keeps the image point at the middle of the view in place from scale s1 to s2.
void Recentre(int32_t s1, int32_t s2) {
  ParamBlock& p = *gParams;
  const PluginGlobals& g = *gGlobals;
  // l is the pan, wr and wi the old and new view sizes in preview pixels, a and b the two scales.
  // The pan moves by the distance between both middles: with l = 400, views of 200 and scales 4 to
  // 2, the old middle is 800 and the new one 600, so the pan becomes 600 and 600 + 200 is again
  // 800.
  auto shift = [](int32_t l, int32_t wr, int32_t wi, int32_t a, int32_t b) {
    const int32_t oldMiddle = int32_t((double((wr + l / a) * a) + double((l / a) * a)) / 2.0);
    const int32_t newMiddle = int32_t((double((wi + l / b) * b) + double((l / b) * b)) / 2.0);
    return l - newMiddle + oldMiddle;
  };
  // The old size comes from previewRect, so this must run before SetPreviewRects is called for the
  // new scale, as ZoomCommand does.
  const int32_t wr = g.previewRect.right - g.previewRect.left;
  const int32_t hr = g.previewRect.bottom - g.previewRect.top;
  const int32_t wi = g.previewInner.right - g.previewInner.left;
  const int32_t hi = g.previewInner.bottom - g.previewInner.top;
  p.panX = shift(p.panX, wr, wi, s1, s2);
  p.panY = shift(p.panY, hr, hi, s1, s2);
  // The shifted pan can lie outside the image, for instance when zooming out near an edge, so it
  // is limited at the new scale.
  ClampPan(s2);
}

// displayPixels draws its rows through this into a drawing context.
void DrawRows(void* target, const uint8* rows, int32 width, int32 height, int32 rowBytes,
              int32 x, int32 y) {
  BlitPixels(static_cast<DrawContext>(target), rows, width, height, rowBytes, 24, x, y);
}

}  // namespace

bool HostDisplaySupport() {
  // When this is false SetupPreview holds the scale at 1 and UpdateZoomButtons disables the three
  // zoom controls.
  const FilterRecord* fr = gFilterRecord;
  return fr && fr->displayPixels && fr->advanceState && fr->samplingSupport != 0;
}

// Works out the view's size and the fitting scale from the control and the image, and resets zoom
// and pan. It does nothing when the dialog has no preview control.
void SetupPreview(Window dialog) {
  if (!gParams || !gGlobals) return;
  ParamBlock& p = *gParams;
  PluginGlobals& g = *gGlobals;
  WinRect control;
  if (!GetItemRect(dialog, kIdPreview, &control)) return;
  const int32_t W = ImageWidth(), H = ImageHeight();
  WinRect inner = Inset(control, kPreviewInset);
  if (inner.right - inner.left > W) inner.right = inner.left + W;
  if (inner.bottom - inner.top > H) inner.bottom = inner.top + H;
  // IRect is ordered top, left, bottom, right, while WinRect is left, top, right, bottom, so the
  // members cannot be copied straight across.
  g.previewInner = {inner.top, inner.left, inner.bottom, inner.right};

  const int32_t areaW = std::max(1, control.right - control.left);
  const int32_t areaH = std::max(1, control.bottom - control.top);
  // The larger of the two factors lets both sides fit. A 3000 x 2000 image in a 304 x 204 control
  // needs 10 for each side (9.87 and 9.80 rounded up). Taking the smaller of image and control as
  // divisor gives factor 1 for a side that already fits.
  g.fitScale = std::max(CeilDiv(H, std::min(H, areaH)), CeilDiv(W, std::min(W, areaW)));
  const WinRect pane = Inset(control, kPreviewInset);
  g.previewPane = {0, 0, pane.bottom - pane.top, pane.right - pane.left};
  const int32_t scale = HostDisplaySupport() ? g.fitScale : 1;
  p.previewScale = scale;
  g.maxScale = scale;
  p.panX = p.panY = 0;
  SetPreviewRects(scale);
}

// Whole-number division drops the fraction: scale 3 gives "33%" and a scale above 100 gives "0%".
// A scale below 1 is read as 1.
void ZoomText(int32_t scale, char* text, int32_t capacity) {
  std::snprintf(text, size_t(capacity), "%d%%", 100 / std::max(1, scale));
}

void UpdateZoomButtons(Window dialog) {
  if (!gParams || !gGlobals) return;
  const int32_t s = gParams->previewScale, maxScale = gGlobals->maxScale;
  const bool support = HostDisplaySupport();
  // A larger scale number means a smaller picture, so zooming out is possible below maxScale and
  // zooming in above 1.
  EnableWindow(GetDialogItem(dialog, kIdZoomOut), support && s < maxScale);
  EnableWindow(GetDialogItem(dialog, kIdZoomIn), support && s > 1);
  EnableWindow(GetDialogItem(dialog, kIdZoomPercent), support && !(maxScale == 1 && s == 1));
  char text[16];
  ZoomText(s, text, sizeof text);
  SetItemText(dialog, kIdZoomPercent, text);
}

bool ZoomCommand(Window, int32_t id) {
  if (!gParams || !gGlobals || !HostDisplaySupport()) return false;
  ParamBlock& p = *gParams;
  const int32_t s = p.previewScale;
  int32_t next = s;
  if (id == kIdZoomOut) {
    if (s >= gGlobals->maxScale) return false;
    next = s + 1;
    Recentre(s, next);
    // At the largest scale the view starts at the image's corner, whatever pan Recentre worked
    // out.
    if (next == gGlobals->maxScale) p.panX = p.panY = 0;
  } else if (id == kIdZoomIn) {
    if (s < 2) return false;
    next = s - 1;
    Recentre(s, next);
  } else if (id == kIdZoomPercent) {
    next = 1;
    Recentre(s, next);
  } else {
    return false;
  }
  p.previewScale = next;
  SetPreviewRects(next);
  // The 100 % command also returns true when the scale was 1 already.
  return next != s || id == kIdZoomPercent;
}

// Needs gGlobals to be set. A control 304 wide starting at 10 with a preview 200 wide gives 10 +
// 52 = 62. BlitPreview centres inside the inset rectangle, which has the same middle, so both
// agree on where the image starts.
void PreviewOrigin(Window dialog, int32_t* x0, int32_t* y0) {
  WinRect c{};
  GetItemRect(dialog, kIdPreview, &c);
  const PluginGlobals& g = *gGlobals;
  const int32_t w = g.previewRect.right - g.previewRect.left;
  const int32_t h = g.previewRect.bottom - g.previewRect.top;
  const int32_t cw = c.right - c.left, ch = c.bottom - c.top;
  *x0 = cw > w ? c.left + (cw - w) / 2 : c.left;
  *y0 = ch > h ? c.top + (ch - h) / 2 : c.top;
}

void BlitPreview(Window dialog) {
  if (!gParams || !gGlobals) return;
  PluginGlobals& g = *gGlobals;
  WinRect control;
  if (!GetItemRect(dialog, kIdPreview, &control)) return;
  const WinRect R = Inset(control, kPreviewInset);
  DrawContext dc = GetDrawContext(dialog);
  if (!dc) return;
  const ColourRef black = Rgb(0, 0, 0), white = Rgb(255, 255, 255);
  // Four strips one pixel thick lie just outside R, so neither the image nor the white margins
  // cover them.
  FillRect(dc, {R.left - 1, R.top - 1, R.right + 1, R.top}, black);
  FillRect(dc, {R.left - 1, R.bottom, R.right + 1, R.bottom + 1}, black);
  FillRect(dc, {R.left - 1, R.top - 1, R.left, R.bottom + 1}, black);
  FillRect(dc, {R.right, R.top - 1, R.right + 1, R.bottom + 1}, black);

  g.previewPane = {0, 0, R.bottom - R.top, R.right - R.left};
  // The rectangle is first opened to the whole pane, and the image's size is read back only after
  // SetPreviewRects has run.
  g.previewRect = {0, 0, R.bottom - R.top, R.right - R.left};
  SetPreviewRects(gParams->previewScale);
  const int32_t w = std::max(0, g.previewRect.right - g.previewRect.left);
  const int32_t h = std::max(0, g.previewRect.bottom - g.previewRect.top);
  const int32_t x0 = (R.left + R.right - w) / 2, y0 = (R.top + R.bottom - h) / 2;

  FilterRecord* fr = gFilterRecord;
  bool drawn = false;
  // The host is about to read w * h bytes for each plane, so a buffer made for a smaller view must
  // not be handed over. The product is taken in 64 bits so that it cannot wrap.
  if (g.previewBuffer && fr && fr->displayPixels && w > 0 && h > 0 &&
      int64_t(w) * h * std::max(1, g.previewPlanes) <= g.previewBufferSize) {
    PSPixelMap map{};
    map.version = 1;
    map.bounds = {0, 0, h, w};
    map.imageMode = g.previewPlanes >= 3 ? plugInModeRGBColor : plugInModeGrayScale;
    // The planes lie one after another, a byte per sample and without row padding, which is the
    // order FetchSourceView writes them in.
    map.rowBytes = w;
    map.colBytes = 1;
    map.planeBytes = w * h;
    map.baseAddr = g.previewBuffer;
    const VRect source = {0, 0, h, w};
    PlatformDrawContext target{kPlatformDrawContextVersion, dc, DrawRows};
    // displayPixels takes the row before the column, hence y0 ahead of x0.
    drawn = fr->displayPixels(&map, &source, y0, x0, &target) == noErr;
  }
  if (!drawn) {
    FillRect(dc, R, white);
  } else {
    // Only the strips above, below, left and right of the image are painted, so the picture just
    // drawn stays.
    FillRect(dc, {R.left, R.top, R.right, y0}, white);
    FillRect(dc, {R.left, y0 + h, R.right, R.bottom}, white);
    FillRect(dc, {R.left, y0, x0, y0 + h}, white);
    FillRect(dc, {x0 + w, y0, R.right, y0 + h}, white);
  }
  ReleaseDrawContext(dialog, dc);
}

// Callers must have checked gParams and gGlobals. A click 50 pixels right of the image's corner at
// scale 4 with no pan is image column 200, which in an image 1000 wide gives xCenter 0.2.
void PickCentre(Window dialog, int32_t x, int32_t y) {
  ParamBlock& p = *gParams;
  int32_t x0 = 0, y0 = 0;
  PreviewOrigin(dialog, &x0, &y0);
  p.anchorX = int16_t(x);
  p.anchorY = int16_t(y);
  p.centerPixelX = (x - x0) * p.previewScale + p.panX;
  p.centerPixelY = (y - y0) * p.previewScale + p.panY;
  p.xCenter = float(p.centerPixelX) / float(ImageWidth());
  p.yCenter = float(p.centerPixelY) / float(ImageHeight());
}

void PreviewPress(Window dialog, int32_t x, int32_t y) {
  if (!gParams || !gGlobals) return;
  ParamBlock& p = *gParams;
  // Only at the fitting scale does a press pick the centre; at another scale it starts a drag that
  // PreviewPan continues from the anchor.
  if (p.previewScale != gGlobals->fitScale) {
    SetCapture(dialog);
    p.dragControl = kIdPreview;
    p.anchorX = int16_t(x);
    p.anchorY = int16_t(y);
    return;  // the dialog shows the panning cursor
  }
  PickCentre(dialog, x, y);
}

bool AllocatePreviewBuffer() {
  PluginGlobals& g = *gGlobals;
  std::free(g.previewBuffer);
  g.previewBuffer = nullptr;
  g.previewBufferSize = 0;
  const int32_t planes = gFilterRecord ? gFilterRecord->planes : 0;
  // The size is worked out in 64 bits and refused above the 32-bit limit of previewBufferSize. On
  // failure the buffer stays null with size 0, so BlitPreview paints white and FetchSourceView
  // returns at once.
  const int64_t bytes = int64_t(planes) * g.previewPixels;
  if (bytes > 0 && bytes <= INT32_MAX) {
    g.previewBuffer = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    if (g.previewBuffer) g.previewBufferSize = int32_t(bytes);
  }
  g.previewPlanes = planes;
  return g.previewBuffer != nullptr;
}

void PreviewPan(Window dialog, int32_t x, int32_t y) {
  if (!gParams || !gGlobals) return;
  ParamBlock& p = *gParams;
  const int16_t dx = int16_t(x - p.anchorX), dy = int16_t(y - p.anchorY);
  if (int16_t(dx * p.previewScale) == 0 && int16_t(dy * p.previewScale) == 0) {
    p.anchorX = int16_t(x);
    p.anchorY = int16_t(y);
    return;
  }
  // The image follows the pointer, so the pan runs the other way: 10 pixels to the right at scale
  // 4 lowers panX by 40.
  p.panX -= dx * p.previewScale;
  p.panY -= dy * p.previewScale;
  p.dragMoved = 1;
  // The order matters: the pan is limited before the rectangles are set from it, the buffer is
  // made for those rectangles, and only then is it filled and shown.
  ClampPan(p.previewScale);
  SetPreviewRects(p.previewScale);
  AllocatePreviewBuffer();
  FetchSourceView();
  BlitPreview(dialog);
  // The next move is measured from here, so each step adds only its own distance.
  p.anchorX = int16_t(x);
  p.anchorY = int16_t(y);
}

void FetchSourceView() {
  if (!gParams || !gGlobals || !gFilterRecord) return;
  PluginGlobals& g = *gGlobals;
  FilterRecord& fr = *gFilterRecord;
  if (!g.previewBuffer) return;
  const IRect view = g.previewRect;
  // The host's rectangles and plane range are borrowed for this fetch. Every way out of the loop
  // below reaches the lines that put them back.
  const IRect savedIn = GetInRect(), savedOut = GetOutRect(), savedMask = GetMaskRect();
  const int16_t lo = fr.inLoPlane, hi = fr.inHiPlane;
  RequestHostRect(view);
  SetOutRect({0, 0, 0, 0});  // nothing is written back
  const int32_t w = g.previewWidth, h = g.previewHeight, depth = fr.depth;
  uint8_t* out = g.previewBuffer;
  for (int32_t plane = 0; plane < fr.planes; ++plane) {
    // Stops before a plane that would not fit whole, so out never runs past the buffer.
    if (int64_t(plane + 1) * w * h > g.previewBufferSize) break;
    // One plane at a time makes neighbouring samples of a row adjacent, which the indexing by xx
    // below relies on.
    fr.inLoPlane = fr.inHiPlane = int16_t(plane);
    const OSErr err = AdvanceHostState();
    SetResult(err);
    if (err != noErr) break;
    const uint8_t* rows = static_cast<const uint8_t*>(fr.inData);
    if (!rows) break;
    for (int32_t yy = 0; yy < h; ++yy) {
      const uint8_t* row = rows + int64_t(yy) * fr.inRowBytes;
      for (int32_t xx = 0; xx < w; ++xx) {
        uint8_t v;
        if (depth == 32) {
          float f;
          std::memcpy(&f, row + 4 * xx, 4);
          f = std::clamp(f, 0.0f, 1.0f);
          v = uint8_t(f * 255.0f);
        } else if (depth == 16) {
          uint16_t s;
          // Copied bytewise because a row need not be aligned for the sample type.
          std::memcpy(&s, row + 2 * xx, 2);
          // Full scale here is 32768, not 65535: 16384 becomes 127 and 32768 becomes 255. Larger
          // values are held at 255.
          v = uint8_t(std::min<int32_t>(255, int32_t(s) * 255 / 32768));
        } else {
          v = row[xx];
        }
        *out++ = v;
      }
    }
  }
  fr.inLoPlane = lo;
  fr.inHiPlane = hi;
  SetInRect(savedIn);
  SetOutRect(savedOut);
  SetMaskRect(savedMask);
}
