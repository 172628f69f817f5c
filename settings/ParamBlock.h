// The settings record kept in the host's parameters handle.
#pragma once

#include <cstdint>

#include "imaging/RenderTarget.h"  // the kinds of renderTarget

// A path: an 8-bit string of at most this many bytes with its terminator.
constexpr int32_t kPathBytes = 260;

struct ParamBlock {
  // Dialog interaction state (owned by the main dialog).
  int32_t dragControl;     // id of the control holding the mouse capture, -1 none
  uint32_t dragStartTick;  // tick count when the capture began
  uint8_t dragMoved;       // the current drag on the preview has panned it
  int16_t anchorY, anchorX;
  int16_t mouseY, mouseX;
  uint8_t proxyPreview;  // host offers advanceState and displayPixels

  float legacyVectorA[3];
  float legacyVectorB[3];
  int32_t glue;  // 1..69
  int32_t previewScale;
  int32_t renderTarget;  // a RenderTargetKind
  int32_t progressPasses;
  int32_t progressPass;
  int32_t panX, panY;
  int32_t settingsVersion;
  int32_t randomSeed;
  int32_t centerPixelX, centerPixelY;
  float xCenter, yCenter;
  int32_t psdSizeChoice;
  int32_t psdWidth, psdHeight;
  uint8_t sourceLoaded;

  // --- the look begins with the colours ---
  uint16_t waterRed, waterGreen, waterBlue;
  uint16_t legacyColour1[3];
  uint16_t legacyColour2[3];
  uint16_t legacyColour3[3];
  uint16_t legacyColour4[3];
  uint16_t legacyColour5[3];
  uint16_t legacyColour6[3];
  uint16_t legacyColour7[3];
  uint16_t glitterRed, glitterGreen, glitterBlue;

  int32_t rippleHeight;
  int32_t legacyInt1, legacyInt2, legacyInt3;
  int32_t horizon;
  int32_t perspective;
  int32_t legacyInt4, legacyInt5, legacyInt6, legacyInt7;
  int32_t rippleUndulation;
  int32_t legacyInt8, legacyInt9, legacyInt10;
  int32_t rippleSize;
  int32_t offset;
  int32_t waviness;
  int32_t blur;
  int32_t complexity;
  int32_t altitude;
  int32_t legacyInt11, legacyInt12, legacyInt13, legacyInt14, legacyInt15, legacyInt16,
      legacyInt17;
  int32_t brilliance;
  int32_t legacyInt18, legacyInt19;

  float horizonFloat;
  float offsetFloat;
  float spin;
  float perspectiveFloat;
  float altitudeFloat;
  float wavinessFloat;
  float complexityFloat;
  float brillianceFloat;
  float blurFloat;
  float sizeFloat;
  float heightFloat;
  float undulationFloat;
  float lightX, lightY, lightZ;
  int32_t waterStyle;  // 2 ripples around the centre, anything else flat
  // --- end of the look (plus name, vectors, glue and seed above) ---

  int32_t outputSizeMode;  // 3 input size, 6 psdWidth x psdHeight
  char presetPath[kPathBytes];
  char psdPath[kPathBytes];
  char sourceFolder[kPathBytes];
  char name[kPathBytes];
  uint8_t psdTarget[8 + kPathBytes];  // 8 bytes that carry nothing, then a path
};

// The process-wide pointer to the locked parameters handle.
extern ParamBlock* gParams;

// Sets the per-run state fields and the look to their defaults.
void ResetParamBlock();
// Sets the look's defaults only.
void SetDefaultLook();
// Copies the look between gParams and a snapshot: restore=false saves into
// the snapshot, restore=true restores from it.
void CopyLook(ParamBlock* snapshot, bool restore);
// Integer mirrors from the float settings (truncating toward zero,
// saturating at the i32 range; NaN gives 0).
void SyncIntegerMirrors();
// Rebuilds the float settings from integer fields of an older file.
void UpgradeLoadedSettings();

// The same operations on an explicit record (the global forms use gParams).
void ResetParamBlock(ParamBlock& p);
void SetDefaultLook(ParamBlock& p);
void CopyLook(ParamBlock& live, ParamBlock& snapshot, bool restore);
void SyncIntegerMirrors(ParamBlock& p);
void UpgradeLoadedSettings(ParamBlock& p);

// The default settings name: "Nuvra " and the word for settings.
extern const char kDefaultSettingsName[];
