// Reading, writing and transferring the control values.
//
// A slider keeps its exact value as the edit field's text and the value
// truncated toward zero as its track position, so a setting of 12.5 shows
// "12.5" with the thumb at 12 and survives OK unchanged.
#include "ui/ControlValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "settings/ParamBlock.h"
#include "ui/ControlTable.h"
#include "ui/CustomControls.h"

namespace {

constexpr int32_t kEditCapacity = 64;

bool IsSlider(int32_t id) {
  const int32_t kind = KindOf(id);
  return kind == kKindSlider || kind == kKindSliderEdit;
}

int32_t Truncate(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// The slider settings in transfer order, with their track ids.
struct SliderSetting {
  int32_t id;
  float ParamBlock::*field;
};
constexpr SliderSetting kSliderSettings[] = {
    {37, &ParamBlock::horizonFloat},     {57, &ParamBlock::offsetFloat},
    {39, &ParamBlock::perspectiveFloat}, {103, &ParamBlock::altitudeFloat},
    {152, &ParamBlock::spin},            {59, &ParamBlock::wavinessFloat},
    {63, &ParamBlock::complexityFloat},  {65, &ParamBlock::brillianceFloat},
    {61, &ParamBlock::blurFloat},        {55, &ParamBlock::sizeFloat},
    {12, &ParamBlock::heightFloat},      {51, &ParamBlock::undulationFloat},
};

}  // namespace

void FormatControlNumber(double value, char* text, size_t capacity) {
  if (!text || capacity == 0) return;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, value,
                                 std::chars_format::general, 6);
  if (ec != std::errc()) end = buffer;
  // Cut to the capacity as snprintf would (six significant digits never
  // come near it).
  const size_t length = std::min(size_t(end - buffer), capacity - 1);
  std::memcpy(text, buffer, length);
  text[length] = 0;
}

double ParseControlNumber(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+') ++text;
  double value = 0;
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  if (ec != std::errc() || end == text || !std::isfinite(value)) return 0;
  return value;
}

double ReadControlValue(Window dialog, int32_t id) {
  if (id < 0 || id >= kControlCount) return 0;
  const ControlInfo& c = gControlInfo[id];
  if (IsSlider(id) && c.partnerId != kNoControl) {
    char text[kEditCapacity];
    GetItemText(dialog, c.partnerId, text, sizeof text);
    const double typed = ParseControlNumber(text);
    const double value = std::clamp(typed, double(c.minimum), double(c.maximum));
    if (value != typed) {
      char shown[32];
      FormatControlNumber(value, shown, sizeof shown);
      SetItemText(dialog, c.partnerId, shown);
    }
    return value;
  }
  if (c.kind == kKindComboBox) {
    gControlValues[id] = ListSelection(dialog, id) + 1;
    return gControlValues[id];
  }
  return gControlValues[id];
}

void WriteControlValue(Window dialog, int32_t id, float value) {
  if (id < 0 || id >= kControlCount) return;
  const ControlInfo& c = gControlInfo[id];
  if (IsSlider(id) && c.mainId != kNoControl) {
    gControlValues[c.mainId] = Truncate(value);
    PaintControl(dialog, c.mainId);
    char text[32];
    FormatControlNumber(value, text, sizeof text);
    SetItemText(dialog, c.partnerId, text);
    return;
  }
  if (c.kind == kKindComboBox) {
    gControlValues[id] = Truncate(value);
    ListSelect(dialog, id, gControlValues[id] - 1);
    return;
  }
  SetControlValue(dialog, id, Truncate(value));
}

void SetControlValue(Window dialog, int32_t id, int32_t value) {
  if (id < 0 || id >= kControlCount) return;
  gControlValues[id] = value;
  PaintControl(dialog, id);
}

void ControlsToSettings(Window dialog) {
  if (!gParams) return;
  ParamBlock& p = *gParams;
  for (const SliderSetting& s : kSliderSettings) p.*s.field = float(ReadControlValue(dialog, s.id));
  p.waterStyle = int32_t(ReadControlValue(dialog, kIdStyleList));
  const ControlColour& water = gControlColours[kIdWaterColour];
  p.waterRed = water.red;
  p.waterGreen = water.green;
  p.waterBlue = water.blue;
  const ControlColour& glitter = gControlColours[kIdGlitterColour];
  p.glitterRed = glitter.red;
  p.glitterGreen = glitter.green;
  p.glitterBlue = glitter.blue;
  p.lightX = gControlVectors[kIdLightPad][0];
  p.lightY = gControlVectors[kIdLightPad][1];
  p.lightZ = gControlVectors[kIdLightPad][2];
  p.glue = int32_t(ReadControlValue(dialog, kIdModeList));
}

void SettingsToControls(Window dialog) {
  if (!gParams) return;
  const ParamBlock& p = *gParams;
  for (const SliderSetting& s : kSliderSettings) WriteControlValue(dialog, s.id, p.*s.field);
  WriteControlValue(dialog, kIdStyleList, float(p.waterStyle));
  gControlColours[kIdWaterColour] = {p.waterRed, p.waterGreen, p.waterBlue};
  InvalidateWindow(GetDialogItem(dialog, kIdWaterColour));
  gControlColours[kIdGlitterColour] = {p.glitterRed, p.glitterGreen, p.glitterBlue};
  InvalidateWindow(GetDialogItem(dialog, kIdGlitterColour));
  gControlVectors[kIdLightPad][0] = p.lightX;
  gControlVectors[kIdLightPad][1] = p.lightY;
  gControlVectors[kIdLightPad][2] = p.lightZ;
  PaintControl(dialog, kIdLightPad);
  WriteControlValue(dialog, kIdModeList, float(p.glue));
}
