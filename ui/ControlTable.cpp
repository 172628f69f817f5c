// The control table of the main dialog.
//
// A slider is two controls: its track (a static box the dialog paints) and
// its edit field, which shows the exact value. Both ids yield the same row,
// except that the edit field's kind reads as a slider edit.
#include "ui/ControlTable.h"

#include "ui/PictureIds.h"

int32_t gControlValues[kControlCount];
ControlColour gControlColours[kControlCount];
float gControlVectors[kControlCount][3];
uint8_t gControlEnabled[kControlCount];
ControlInfo gControlInfo[kControlCount];

namespace {

struct SliderRow {
  int32_t track, edit, label, labelText, minimum, maximum, picture;
};

// The twelve sliders, top to bottom.
constexpr SliderRow kSliders[] = {
    {37, 86, 36, 11, 0, 100, kBitmapTrackPlain},     // horizon
    {57, 91, 56, 28, 0, 100, kBitmapTrackPlain},     // offset
    {39, 85, 38, 12, 0, 100, kBitmapTrackPlain},     // perspective
    {103, 104, 102, 6, 0, 100, kBitmapTrackPlain},   // altitude
    {152, 153, 151, 37, -90, 90, kBitmapTrackPlain}, // spin
    {59, 92, 58, 18, 0, 100, kBitmapTrackWaves},     // waviness
    {63, 94, 62, 22, 0, 100, kBitmapTrackWaves},     // complexity
    {65, 81, 64, 23, 0, 100, kBitmapTrackWaves},     // brilliance
    {61, 93, 60, 19, 0, 100, kBitmapTrackWaves},     // blur
    {55, 90, 54, 27, 0, 100, kBitmapTrackPlain},     // size
    {12, 79, 22, 9, 0, 100, kBitmapTrackPlain},      // height
    {51, 83, 50, 17, 0, 100, kBitmapTrackPlain},     // undulation
};

struct LabelRow {
  int32_t id, text;
};
constexpr LabelRow kOtherLabels[] = {{146, 35}, {70, 13}, {114, 25}, {149, 36}};

struct ButtonRow {
  int32_t id, icon;
};
constexpr ButtonRow kPictureButtons[] = {
    {21, kIconNextMode}, {35, kIconLoad},    {26, kIconSave},      {72, kIconDice},
    {75, kIconEcce},     {74, kIconUndo},    {98, kIconReset},     {69, kIconPsd},
    {33, kIconZoomOut},  {32, kIconZoomIn},  {40, kIconWebPage},   {27, kIconInfo},
};

// The words of the labels (and the colour picker's prompt, 25).
constexpr const char* kLabelTexts[37] = {
    "Nuvra",      "settings",   "default",    "random",     "dot",        "altitude",
    "preview",    "zoom",       "height",     "water",      "horizon",    "perspective",
    "mode",       "light",      "glitter",    "ring",       "undulation", "waviness",
    "blur",       "load",       "save",       "complexity", "brilliance", "undo",
    "colour",     "reset",      "size",       "offset",     "centre",     "seed",
    "page",       "presets",    "memory",     "image",      "style",      "light",
    "spin",
};

}  // namespace

ControlInfo ControlInfoOf(int32_t id) {
  ControlInfo c;
  for (const SliderRow& s : kSliders) {
    if (id == s.track || id == s.edit) {
      c.partnerId = uint16_t(s.edit);
      c.mainId = uint16_t(s.track);
      c.kind = id == s.track ? kKindSlider : kKindSliderEdit;
      c.image = s.picture;
      c.minimum = s.minimum;
      c.maximum = s.maximum;
      return c;
    }
    if (id == s.label) {
      c.kind = kKindLabel;
      c.labelText = s.labelText;
      return c;
    }
  }
  for (const LabelRow& l : kOtherLabels)
    if (id == l.id) {
      c.kind = kKindLabel;
      c.labelText = l.text;
      return c;
    }
  for (const ButtonRow& b : kPictureButtons)
    if (id == b.id) {
      c.kind = kKindPictureButton;
      c.buttonIcon = b.icon;
      return c;
    }
  switch (id) {
    case kIdStatusLine:
      c.kind = kKindLabel;
      return c;
    case kIdOkButton:
    case kIdCancelButton:
      c.kind = kKindPushButton;
      return c;
    case kIdWaterColour:
    case kIdGlitterColour:
      c.kind = kKindColourButton;
      c.labelText = 25;  // the picker's prompt: "colour"
      return c;
    case kIdLightPad:
      c.kind = kKindLightPad;
      c.image = kJpegLightPad;
      return c;
    case kIdModeList:
    case kIdStyleList:
      c.kind = kKindComboBox;
      return c;
    case kIdAboutIcon:
      c.kind = kKindPicture;
      c.buttonIcon = kIconAbout;
      return c;
    case kIdMemoryCentre:
      c.kind = kKindMemoryCentre;
      c.image = kBitmapMemoryCentre;
      return c;
    case 43:
      c.kind = kKindGroupHeader;
      c.labelText = kJpegHeaderScene;
      return c;
    case 46:
      c.kind = kKindGroupHeader;
      c.labelText = kJpegHeaderWater;
      return c;
    case 47:
      c.kind = kKindGroupHeader;
      c.labelText = kJpegHeaderRings;
      return c;
    default:
      break;
  }
  if (id >= kIdFirstDot && id <= kIdLastDot) c.kind = kKindMemoryDot;
  return c;
}

void CopyControlTable() {
  for (int32_t id = 0; id < kControlCount; ++id) gControlInfo[id] = ControlInfoOf(id);
}

int32_t KindOf(int32_t id) {
  return id >= 0 && id < kControlCount ? gControlInfo[id].kind : int32_t(kKindNone);
}

const char* LabelText(int32_t n) {
  if (n < 1 || n > 37) return "-undef string-";
  return kLabelTexts[n - 1];
}
