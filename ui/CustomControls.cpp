// Painting and dragging the main dialog's own controls.
//
// Everything is drawn from the control table and the value arrays: no
// control keeps state of its own, and every paint loads its pictures, draws
// and releases them. Sizes scale with the dialog (UiScale), so at a device
// pixel ratio of 2 everything is twice as many pixels, and the pictures that
// have a double-resolution form use it.
#include "ui/CustomControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "platform/CommonDialogs.h"
#include "resources/Resources.h"
#include "settings/ParamBlock.h"
#include "ui/ControlValues.h"
#include "ui/MemoryDots.h"
#include "ui/PictureIds.h"
#include "ui/Pictures.h"

namespace {

constexpr ColourRef kBlack = Rgb(0, 0, 0);
constexpr ColourRef kWhite = Rgb(255, 255, 255);
constexpr ColourRef kGrey = Rgb(140, 140, 140);
constexpr ColourRef kFlat = Rgb(222, 222, 222);
constexpr ColourRef kTrackFill = Rgb(222, 222, 255);
constexpr ColourRef kDialogBackground = Rgb(226, 226, 226);
constexpr ColourRef kLightLine = Rgb(67, 109, 186);
constexpr ColourRef kMagenta = Rgb(255, 0, 255);

constexpr int32_t kTemplateClientWidth = 1006;  // the dialog's client width at 96 dpi

// Sizes of the pictures with a double-resolution form.
constexpr int32_t kThumbWidth = 12;

bool ItemRect(Window dialog, int32_t id, WinRect* r) { return GetItemRect(dialog, id, r); }

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------
enum class Align { left, centre, right };

Font LabelFont(float s) {
  const int32_t points = int32_t(8 * s);
  const int32_t height = (points * 96 + 36) / 72;  // MulDiv rounds
  return CreateFontOf("Arial", -height, false);
}

void DrawLabelText(DrawContext dc, const WinRect& control, const char* text, Align align,
                   ColourRef colour, float s, int32_t nudge) {
  WinRect r = control;
  const int32_t two = int32_t(2 * s);
  r.bottom -= two;
  r.top -= two;
  r.bottom -= two;
  const int32_t seven = int32_t(7 * s);
  const int32_t down = (r.bottom - 2 * seven - r.top) / 2;
  r.top += down;
  r.bottom += down;
  Font font = LabelFont(s);
  int32_t w = 0, h = 0;
  MeasureText(dc, font, text, &w, &h);
  const int32_t free = (r.right - r.left) - w;
  int32_t x = r.left;
  if (align == Align::centre) x = r.left + free / 2;
  if (align == Align::right) x = r.left + free;
  WriteText(dc, font, text, x + nudge, r.top, colour);
  DestroyFont(font);
}

// ---------------------------------------------------------------------------
// The kinds
// ---------------------------------------------------------------------------
void PaintLabel(Window dialog, DrawContext dc, int32_t id, const WinRect& r, float s) {
  if (id == kIdStatusLine) {
    FillRect(dc, r, kDialogBackground);
    SetClip(dc, &r);
    DrawLabelText(dc, r, gParams ? gParams->name : "", Align::centre, kBlack, s, 1);
    SetClip(dc, nullptr);
    return;
  }
  (void)dialog;
  DrawLabelText(dc, r, LabelText(gControlInfo[id].labelText), Align::right,
                gControlEnabled[id] ? kBlack : kGrey, s, 0);
}

void PaintGroupHeader(DrawContext dc, int32_t id, const WinRect& r) {
  Bitmap picture = LoadPicture(gControlInfo[id].labelText, kJpegResourceType, nullptr,
                               r.right - r.left, r.bottom - r.top);
  DrawPicture(dc, picture, r);
  DestroyPicture(picture);
}

void PaintSlider(DrawContext dc, int32_t id, const WinRect& rect, float s) {
  const ControlInfo& c = gControlInfo[id];
  const int32_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  const bool enabled = gControlEnabled[id] != 0;
  if (enabled && c.image >= 0) {
    Bitmap track = LoadPicture(c.image, kBitmapResourceType, nullptr, right - left, bottom - top);
    if (track) {
      DrawPicture(dc, track, rect);
      DestroyPicture(track);
    } else {
      FillRect(dc, {left, top, right - 2, bottom - 1}, kTrackFill);
    }
  } else if (enabled) {
    WinRect r = {left, top, right - 2, bottom - 1};
    FillRect(dc, r, kTrackFill);
    DrawFrame(dc, r, kBlack, kBlack);
    DrawFrame(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kGrey, kWhite);
  } else {
    WinRect r = {left, top, right - 1, bottom - 1};
    FillRect(dc, r, kFlat);
    DrawFrame(dc, r, kGrey, kGrey);
    return;
  }
  const int32_t k = int32_t(s + 0.005f);
  const int32_t range = std::max(c.maximum - c.minimum, 1);
  const int32_t value = gControlValues[id];
  WinRect thumb;
  if (bottom - top <= right - left) {
    thumb.left = int32_t(int64_t(right - 12 * k - k - (left + k)) * (value - c.minimum) / range) +
                 (left + k);
    thumb.right = thumb.left + 12 * k;
    thumb.top = top + k;
    thumb.bottom = bottom - k;
  } else {
    thumb.top = int32_t(int64_t(bottom - 10 * k - k - (top + k)) * (c.maximum - value) / range) +
                (top + k);
    thumb.bottom = thumb.top + 10 * k;
    thumb.left = left + k;
    thumb.right = right - k;
  }
  const int32_t pictureId = ChooseResolution(thumb, kBitmapThumb, kBitmapThumbDouble, kThumbWidth);
  Bitmap picture = LoadPicture(pictureId, kBitmapResourceType, nullptr, 0, 0);
  if (picture) {
    DrawPicture(dc, picture, thumb);
    DestroyPicture(picture);
  } else {
    FillRect(dc, thumb, kGrey);
  }
}

void PaintLightPad(DrawContext dc, int32_t id, const WinRect& r) {
  const int32_t w = r.right - r.left;
  const double unit = w / 85.0;
  const WinRect square = {r.left, r.top, r.left + w, r.top + w};
  const bool enabled = gControlEnabled[id] != 0;
  if (enabled) {
    Bitmap pad = LoadPicture(gControlInfo[id].image, kJpegResourceType, nullptr, w, w);
    DrawPicture(dc, pad, square);
    DestroyPicture(pad);
  } else {
    FillRect(dc, square, kFlat);
    DrawFrame(dc, square, kGrey, kGrey);
    return;
  }
  const float* v = gControlVectors[id];
  const int32_t mx = int32_t(int32_t(v[0] * 33 * unit) + r.left + 41 * unit);
  const int32_t my = int32_t(int32_t(v[1] * 33 * unit) + r.top + 41 * unit);
  DrawLine(dc, int32_t(r.left + 42 * unit), int32_t(r.top + 41 * unit), mx, my,
           v[2] >= 0 ? kLightLine : kMagenta, 2);
  Bitmap marker = LoadPicture(kIconLightMarker, kIconResourceType, nullptr, 0, 0);
  DrawIconPicture(dc, marker, int32_t(mx - 2 * unit), int32_t(my - 2 * unit), int32_t(6 * unit),
                  int32_t(6 * unit));
  DestroyPicture(marker);
}

void PaintAboutIcon(DrawContext dc, int32_t id, const WinRect& r) {
  Bitmap icon = LoadPicture(gControlInfo[id].buttonIcon, kIconResourceType, nullptr,
                            r.right - r.left, r.bottom - r.top);
  DrawIconPicture(dc, icon, r.left, r.top, r.right - r.left, r.bottom - r.top);
  DestroyPicture(icon);
}

// The ring of memory dots and its centre: the pictures for what they hold.
void PaintMemoryDot(DrawContext dc, int32_t id, const WinRect& r) {
  Bitmap dot = LoadPicture(DotPictureId(id), kJpegResourceType, nullptr, r.right - r.left,
                           r.bottom - r.top);
  DrawPicture(dc, dot, r);
  DestroyPicture(dot);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared drawing routines
// ---------------------------------------------------------------------------
float UiScale(Window dialog) {
  WinRect r;
  if (!GetClientRect(dialog, &r) || r.right - r.left <= 0) return 1.0f;
  return float(r.right - r.left) / float(kTemplateClientWidth);
}

int32_t ChooseResolution(const WinRect& rect, int32_t normalId, int32_t doubleId,
                         int32_t normalWidth) {
  const double W = std::max(1, rect.right - rect.left);
  double r1 = normalWidth / W, r2 = 2.0 * normalWidth / W;
  if (r1 < 1 && r1 > 0) r1 = 1 / r1;
  if (r2 < 1 && r2 > 0) r2 = 1 / r2;
  return r1 < r2 ? normalId : doubleId;
}

void DrawFrame(DrawContext dc, const WinRect& r, ColourRef first, ColourRef second) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  FillRect(dc, {r.left, r.top, r.right, r.top + 1}, first);
  FillRect(dc, {r.left, r.top, r.left + 1, r.bottom}, first);
  FillRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, second);
  FillRect(dc, {r.right - 1, r.top, r.right, r.bottom}, second);
}

void DrawPicture(DrawContext dc, Bitmap picture, const WinRect& rect) {
  if (picture) StretchPicture(dc, picture, rect);
}

void PaintControl(Window dialog, int32_t id) {
  if (id < 0 || id >= kControlCount) return;
  const int32_t kind = gControlInfo[id].kind;
  if (kind != kKindLabel && kind != kKindSlider && kind != kKindGroupHeader &&
      kind != kKindLightPad && kind != kKindPicture && kind != kKindMemoryDot &&
      kind != kKindMemoryCentre)
    return;
  WinRect r;
  if (!ItemRect(dialog, id, &r)) return;
  const float s = UiScale(dialog);
  DrawContext dc = GetDrawContext(dialog);
  if (!dc) return;
  switch (kind) {
    case kKindLabel:
      PaintLabel(dialog, dc, id, r, s);
      break;
    case kKindSlider:
      // The track is painted over the dialog's background, so a thumb that
      // moved leaves nothing behind.
      FillRect(dc, r, kDialogBackground);
      PaintSlider(dc, id, r, s);
      break;
    case kKindGroupHeader:
      PaintGroupHeader(dc, id, r);
      break;
    case kKindLightPad:
      FillRect(dc, r, kDialogBackground);
      PaintLightPad(dc, id, r);
      break;
    case kKindPicture:
      PaintAboutIcon(dc, id, r);
      break;
    case kKindMemoryDot:
      PaintMemoryDot(dc, id, r);
      break;
    case kKindMemoryCentre:
      PaintDotCentre(dc, r);
      break;
    default:
      break;
  }
  ReleaseDrawContext(dialog, dc);
}

void PaintAllControls(Window dialog) {
  for (int32_t id = 0; id < kControlCount; ++id)
    if (id != kIdZoomPercent) PaintControl(dialog, id);
  // The colour buttons draw themselves over their place on every paint.
  InvalidateWindow(GetDialogItem(dialog, kIdWaterColour));
  InvalidateWindow(GetDialogItem(dialog, kIdGlitterColour));
}

void DrawColourButton(DrawContext dc, const WinRect& rect, uint32_t state, int32_t id) {
  if (id < 0 || id >= kControlCount) return;
  const bool focused = state & kItemFocused;
  WinRect r = rect;
  auto inset = [](WinRect& x) { x = {x.left + 1, x.top + 1, x.right - 1, x.bottom - 1}; };
  if (state & kItemDisabled) {
    DrawFrame(dc, r, kGrey, kGrey);
    inset(r);
    FillRect(dc, {r.left, r.top, r.right + 1, r.bottom + 1}, kFlat);
    return;
  }
  if (state & kItemSelected) {
    if (focused) {
      DrawFrame(dc, r, kBlack, kBlack);
      inset(r);
    }
    DrawFrame(dc, r, kBlack, kBlack);
    inset(r);
    DrawFrame(dc, r, Rgb(128, 128, 128), Rgb(128, 128, 128));
  } else {
    if (focused) {
      DrawFrame(dc, r, kBlack, kBlack);
      inset(r);
    }
    DrawFrame(dc, r, Rgb(240, 240, 240), kBlack);
    inset(r);
    DrawFrame(dc, r, kWhite, Rgb(128, 128, 128));
  }
  inset(r);
  FillRect(dc, {r.left, r.top, r.right + 1, r.bottom + 1}, kFlat);
  const int32_t in = focused ? 3 : 2;
  const ControlColour& c = gControlColours[id];
  FillRect(dc, {rect.left + in, rect.top + in, rect.right - in + 1, rect.bottom - in + 1},
           Rgb(uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)));
  if (focused) DrawFocusRect(dc, {rect.left + 4, rect.top + 4, rect.right - 4 + 1, rect.bottom - 4 + 1});
}

void EnableControl(Window dialog, int32_t id, bool enable) {
  if (id < 0 || id >= kControlCount) return;
  gControlEnabled[id] = enable ? 1 : 0;
  EnableWindow(GetDialogItem(dialog, id), enable);
  PaintControl(dialog, id);
}

// ---------------------------------------------------------------------------
// Dragging
// ---------------------------------------------------------------------------
void MoveSlider(Window dialog, int32_t id, int32_t pointerX, int32_t pointerY) {
  if (!gParams || id < 0 || id >= kControlCount) return;
  ParamBlock& p = *gParams;
  p.mouseX = int16_t(pointerX - 4);
  p.mouseY = int16_t(pointerY);
  if (p.mouseX == p.anchorX && p.mouseY == p.anchorY) return;
  WinRect r;
  if (!ItemRect(dialog, id, &r)) return;
  const ControlInfo& c = gControlInfo[id];
  const int32_t range = std::max(c.maximum - c.minimum, 1);
  int32_t value;
  if (r.bottom - r.top <= r.right - r.left) {
    const int32_t travel = (r.right - (r.left + 1)) - 13;
    value = travel != 0 ? (p.mouseX - (r.left + 1)) * range / travel + c.minimum : c.minimum;
  } else {
    const int32_t travel = (r.bottom - (r.top + 1)) - 11;
    value = travel != 0 ? c.maximum - (p.mouseY - (r.top + 1)) * range / travel : c.maximum;
  }
  value = std::clamp(value, c.minimum, c.maximum);
  gControlValues[id] = value;
  PaintControl(dialog, id);
  if (c.partnerId != kNoControl) {
    char text[32];
    FormatControlNumber(double(value), text, sizeof text);
    SetItemText(dialog, c.partnerId, text);
    KillTimer(dialog, kTypingTimer);  // the edit's change notification armed it
  }
  p.anchorX = p.mouseX;
  p.anchorY = p.mouseY;
}

void MoveLight(Window dialog, int32_t id, int32_t pointerX, int32_t pointerY, bool control) {
  if (!gParams || id < 0 || id >= kControlCount) return;
  ParamBlock& p = *gParams;
  p.mouseX = int16_t(pointerX);
  p.mouseY = int16_t(pointerY);
  if (!control && p.mouseX == p.anchorX && p.mouseY == p.anchorY) return;
  WinRect r;
  if (!ItemRect(dialog, id, &r)) return;
  const double unit = (r.right - r.left) / 85.0;
  if (unit <= 0) return;
  const double dx = std::trunc(pointerX - (r.left + 42 * unit)) / unit;
  const double dy = std::trunc(pointerY - (r.top + 41 * unit)) / unit;
  const double radius = std::max(33.0, std::sqrt(dx * dx + dy * dy));
  double x = dx / radius, y = dy / radius;
  if (control) x = y = 0;
  double z = std::sqrt(std::max(0.0, 1 - x * x - y * y));
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length != 0) {
    x /= length;
    y /= length;
    z /= length;
  }
  gControlVectors[id][0] = float(x);
  gControlVectors[id][1] = float(y);
  gControlVectors[id][2] = float(z);
  PaintControl(dialog, id);
  p.anchorX = p.mouseX;
  p.anchorY = p.mouseY;
}

// ---------------------------------------------------------------------------
// The colour picker
// ---------------------------------------------------------------------------
bool PickColour(const char* prompt, ControlColour* colour) {
  if (!colour) return false;
  FilterRecord* fr = gFilterRecord;
  if (fr && fr->colorServices) {
    ColorServicesInfo info{};
    info.infoSize = int32(sizeof info);
    info.selector = plugIncolorServicesChooseColor;
    info.sourceSpace = plugIncolorServicesRGBSpace;
    info.resultSpace = plugIncolorServicesRGBSpace;
    info.colorComponents[0] = int16(colour->red >> 8);
    info.colorComponents[1] = int16(colour->green >> 8);
    info.colorComponents[2] = int16(colour->blue >> 8);
    info.pickerPrompt = prompt;
    // A picker the user closed without choosing answers an error: the colour stays.
    if (fr->colorServices(&info) != noErr) return false;
    auto channel = [](int16 v) { return uint16_t(uint16_t(std::clamp<int>(v, 0, 255)) << 8); };
    colour->red = channel(info.colorComponents[0]);
    colour->green = channel(info.colorComponents[1]);
    colour->blue = channel(info.colorComponents[2]);
    return true;
  }
  uint32_t chosen = Rgb(uint8_t(colour->red >> 8), uint8_t(colour->green >> 8),
                        uint8_t(colour->blue >> 8));
  if (!ChooseColourDialog(nullptr, &chosen)) return false;
  colour->red = uint16_t(RedOf(chosen) << 8);
  colour->green = uint16_t(GreenOf(chosen) << 8);
  colour->blue = uint16_t(BlueOf(chosen) << 8);
  return true;
}
