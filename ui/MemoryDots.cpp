// The memory dots of the main dialog.
//
// A dot's contents live in its slot file of the settings folder (with a
// thumbnail of the preview), and whether it outlives the run in the dot map;
// this file keeps only what the open dialog shows: each dot's state, the dot
// a click on the centre recalls, and the thumbnail in the centre.
#include "ui/MemoryDots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/TiledImage.h"
#include "resources/Resources.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsStores.h"
#include "ui/ControlTable.h"
#include "ui/ControlValues.h"
#include "ui/CustomControls.h"
#include "ui/MainDialog.h"
#include "ui/PictureIds.h"
#include "ui/Pictures.h"

uint16_t gDotState[kMemoryDotCount];
int32_t gCurrentDot = -1;
int32_t gShownDot = -1;

namespace {

// The pictures of the dots (16 x 16 JPEG images stretched into the dot):
// normal and pressed, by state and kind.
constexpr int32_t kPictureEmpty = 342, kPictureEmptyPressed = 341;
constexpr int32_t kPictureFilled = 338, kPictureFilledPressed = 337;          // persistent: round
constexpr int32_t kPictureTemporary = 332, kPictureTemporaryPressed = 331;    // temporary: square
constexpr int32_t kPictureCurrent = 340, kPictureCurrentPressed = 339;        // persistent, current
constexpr int32_t kPictureCurrentTemp = 334, kPictureCurrentTempPressed = 333;

constexpr int32_t kPressedBit = 2;  // in controlValues of a dot
constexpr int32_t kCentreUnits = 96;  // the centre's picture is 96 x 96
constexpr int32_t kThumbnailInset = 4, kThumbnailSide = 88;

// The thumbnail the centre shows (88 x 88 Rgba8), null when none.
TiledImage* gCentreImage = nullptr;

bool IsDot(int32_t n) { return n >= 0 && n < kMemoryDotCount; }
int32_t ControlOfDot(int32_t n) { return kIdFirstDot + n; }

void RepaintDot(Window dialog, int32_t n) { PaintControl(dialog, ControlOfDot(n)); }
void RepaintCentre(Window dialog) { PaintControl(dialog, kIdMemoryCentre); }

void EmptyCentre() {
  if (gCentreImage) DestroyTiledImage(gCentreImage);
  gCentreImage = nullptr;
}

// The thumbnail as 32-bit B, G, R, A rows, for the window layer.
Bitmap CentrePicture() {
  if (!gCentreImage || !gCentreImage->tiles) return nullptr;
  const int32_t w = gCentreImage->width[0], h = gCentreImage->height[0];
  if (w <= 0 || h <= 0) return nullptr;
  std::vector<uint8_t> rows(size_t(w) * size_t(h) * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      float px[4];
      ReadPixel(x, y, gCentreImage, 0, px);
      uint8_t* out = &rows[(size_t(y) * size_t(w) + size_t(x)) * 4];
      auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
      out[0] = byte(px[2]);
      out[1] = byte(px[1]);
      out[2] = byte(px[0]);
      out[3] = 255;
    }
  }
  return PictureFromPixels(rows.data(), w, h, w * 4);
}

}  // namespace

int32_t DotOfControl(int32_t id) {
  return id >= kIdFirstDot && id <= kIdLastDot ? id - kIdFirstDot : -1;
}

// ---------------------------------------------------------------------------
// The operations
// ---------------------------------------------------------------------------
void ResetDots(Window dialog) {
  std::fill(std::begin(gDotState), std::end(gDotState), uint16_t(kDotEmpty));
  gCurrentDot = gShownDot = -1;
  EmptyCentre();
  RepaintCentre(dialog);
}

void MarkPersistentDots(Window dialog) {
  for (int32_t n = 0; n < kMemoryDotCount; ++n) {
    if (gDotPersistent[n] != 1) continue;
    gDotState[n] = kDotFilled;
    RepaintDot(dialog, n);
  }
}

void DemoteCurrentDot(Window dialog) {
  for (int32_t n = 0; n < kMemoryDotCount; ++n) {
    if (gDotState[n] != kDotCurrent) continue;
    gDotState[n] = kDotFilled;
    RepaintDot(dialog, n);
  }
}

void StoreDot(Window dialog, int32_t n) {
  if (!IsDot(n) || !gGlobals) return;
  TakeThumbnailSnapshot();
  StoreSlot(gGlobals, n);
  DemoteCurrentDot(dialog);
  gDotState[n] = kDotCurrent;
  RepaintDot(dialog, n);
  ShowDot(dialog, n);
  gCurrentDot = gShownDot = n;
}

bool RecallDot(Window dialog, int32_t n) {
  if (!IsDot(n) || !gGlobals || !gParams) return false;
  std::snprintf(gParams->name, sizeof gParams->name, "dot %d", int(n + 1));
  LoadSlot(gGlobals, n);
  DemoteCurrentDot(dialog);
  gDotState[n] = kDotCurrent;
  RepaintDot(dialog, n);
  SettingsToControls(dialog);
  PaintControl(dialog, kIdStatusLine);
  return true;
}

void ShowDot(Window dialog, int32_t n) {
  if (!IsDot(n) || !gGlobals) return;
  // A dot whose slot holds no thumbnail (the preview was off when it was
  // stored) shows an empty centre rather than the last dot's picture.
  if (!ReadSlotThumbnail(gGlobals, n, &gCentreImage)) EmptyCentre();
  RepaintCentre(dialog);
}

void ClearShownDot(Window dialog) {
  EmptyCentre();
  RepaintCentre(dialog);
  gCurrentDot = gShownDot = -1;
}

void StoreOpeningDot(Window dialog) {
  for (int32_t n = 0; n < kMemoryDotCount; ++n) {
    if (gDotPersistent[n] != 0) continue;
    StoreDot(dialog, n);
    return;
  }
}

void ForgetShownDot() {
  EmptyCentre();
  gCurrentDot = gShownDot = -1;
}

// ---------------------------------------------------------------------------
// The mouse
// ---------------------------------------------------------------------------
bool DotCommand(Window dialog, int32_t id, bool rightClick, bool ctrlClick) {
  if (id == kIdMemoryCentre) {
    if (rightClick || ctrlClick) return false;  // the page commands
    return gCurrentDot >= 0 && RecallDot(dialog, gCurrentDot);
  }
  const int32_t n = DotOfControl(id);
  if (!IsDot(n)) return false;
  if (gDotState[n] == kDotEmpty) {
    gDotPersistent[n] = ctrlClick ? 0 : 1;
    StoreDot(dialog, n);
    return false;
  }
  if (rightClick) {
    gDotState[n] = kDotEmpty;
    gDotPersistent[n] = 0;
    RepaintDot(dialog, n);
    ClearShownDot(dialog);
    return false;
  }
  if (ctrlClick) {
    gDotPersistent[n] = 0;
    RepaintDot(dialog, n);
    return false;
  }
  return RecallDot(dialog, n);
}

void PointAtDots(Window dialog, int32_t x, int32_t y) {
  for (int32_t n = 0; n < kMemoryDotCount; ++n) {
    WinRect r;
    if (!GetItemRect(dialog, ControlOfDot(n), &r)) continue;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    if (gDotState[n] != kDotEmpty) {
      if (n != gShownDot) {
        ShowDot(dialog, n);
        gCurrentDot = gShownDot = n;
      }
    } else if (gShownDot >= 0 || gCurrentDot >= 0 || gCentreImage) {
      ClearShownDot(dialog);
    }
  }
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------
int32_t DotPictureId(int32_t id) {
  const int32_t n = DotOfControl(id);
  const bool pressed = (gControlValues[id] & kPressedBit) != 0;
  const uint16_t state = IsDot(n) ? gDotState[n] : uint16_t(kDotEmpty);
  const bool persistent = IsDot(n) && gDotPersistent[n] == 1;
  switch (state) {
    case kDotFilled:
      if (persistent) return pressed ? kPictureFilledPressed : kPictureFilled;
      return pressed ? kPictureTemporaryPressed : kPictureTemporary;
    case kDotCurrent:
      if (persistent) return pressed ? kPictureCurrentPressed : kPictureCurrent;
      return pressed ? kPictureCurrentTempPressed : kPictureCurrentTemp;
    default:
      return pressed ? kPictureEmptyPressed : kPictureEmpty;
  }
}

void PaintDotCentre(DrawContext dc, const WinRect& r) {
  const int32_t side = r.right - r.left;
  if (side <= 0) return;
  const WinRect square = {r.left, r.top, r.left + side, r.top + side};
  Bitmap frame = LoadPicture(kBitmapMemoryCentre, kBitmapResourceType, nullptr, side, side);
  DrawPicture(dc, frame, square);
  DestroyPicture(frame);
  Bitmap thumbnail = CentrePicture();
  if (!thumbnail) return;
  const double u = double(side) / kCentreUnits;
  const int32_t left = r.left + int32_t(kThumbnailInset * u);
  const int32_t top = r.top + int32_t(kThumbnailInset * u);
  const int32_t length = int32_t(kThumbnailSide * u);
  DrawPicture(dc, thumbnail, {left, top, left + length, top + length});
  DestroyPicture(thumbnail);
}
