// The main dialog's control map: what each control id is, and the values
// behind the controls in process-wide arrays indexed by id.
#pragma once

#include <cstdint>

constexpr int32_t kControlCount = 200;
constexpr uint16_t kNoControl = 65535;

enum ControlKind : int32_t {
  kKindNone = -1,
  kKindSlider = 0,
  kKindLabel = 1,
  kKindSliderEdit = 2,
  kKindPushButton = 4,
  kKindPictureButton = 7,
  kKindColourButton = 8,
  kKindLightPad = 9,
  kKindComboBox = 13,
  kKindPicture = 18,
  kKindMemoryDot = 25,
  kKindMemoryCentre = 26,
  kKindGroupHeader = 28,
};

struct ControlInfo {
  uint16_t partnerId = kNoControl;  // a slider's edit field
  uint16_t mainId = kNoControl;     // the id that carries the value (a slider edit: its slider)
  int32_t kind = kKindNone;
  int32_t image = -1;       // background or track picture
  int32_t buttonIcon = -1;  // a picture button's icon
  int32_t labelText = 0;    // label text number, or a group header's JPEG id
  int32_t minimum = 0;
  int32_t maximum = 100;
};

// The row of the control table for an id (0..199).
ControlInfo ControlInfoOf(int32_t id);

// Control ids the dialog code names.
enum ControlId : int32_t {
  kIdOkButton = 3,
  kIdCancelButton = 2,
  kIdWaterColour = 7,
  kIdHeightSlider = 12,
  kIdPreview = 18,
  kIdNextMode = 21,
  kIdAboutIcon = 25,
  kIdSave = 26,
  kIdInfo = 27,
  kIdZoomIn = 32,
  kIdZoomOut = 33,
  kIdZoomPercent = 34,
  kIdLoad = 35,
  kIdHorizonSlider = 37,
  kIdPresetsPage = 40,
  kIdPsd = 69,
  kIdModeLabel = 70,
  kIdDice = 72,
  kIdModeList = 73,
  kIdUndo = 74,
  kIdEcce = 75,
  kIdStatusLine = 76,
  kIdReset = 98,
  kIdMemoryCentre = 119,
  kIdGlitterColour = 120,
  kIdFirstDot = 121,
  kIdLastDot = 145,
  kIdStyleList = 147,
  kIdLightPad = 150,
  kIdSpinSlider = 152,
};

// The timer a typed edit text is rendered by, and the pseudo-command of a
// timer tick or a centre pick.
constexpr uint32_t kTypingTimer = 8064;
constexpr uint32_t kTypingDelay = 1000;
constexpr int32_t kTimerCommand = 777;

// The values behind the controls.
struct ControlColour {
  uint16_t red, green, blue;
};
extern int32_t gControlValues[kControlCount];
extern ControlColour gControlColours[kControlCount];
extern float gControlVectors[kControlCount][3];
extern uint8_t gControlEnabled[kControlCount];
// The control table copied into per-id arrays at the dialog's opening.
extern ControlInfo gControlInfo[kControlCount];

// Copies every row of the table into gControlInfo.
void CopyControlTable();
// The kind of an id from the copied table (kKindNone outside 0..199).
int32_t KindOf(int32_t id);

// Label text number n (1..37); "-undef string-" outside.
const char* LabelText(int32_t n);
