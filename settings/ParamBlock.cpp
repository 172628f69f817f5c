#include "settings/ParamBlock.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "settings/SettingsStream.h"

ParamBlock* gParams = nullptr;

const char kDefaultSettingsName[] = "Nuvra Settings";

void SetDefaultLook(ParamBlock& p) {
  p.waterRed = 0x2E2E;
  p.waterGreen = 0x3E3E;
  p.waterBlue = 0x5A5A;
  p.glitterRed = 0xC2C2;
  p.glitterGreen = 0xBFBF;
  p.glitterBlue = 0xB4B4;
  p.horizonFloat = 50;
  p.offsetFloat = 0;
  p.spin = 0;
  p.perspectiveFloat = 48;
  p.altitudeFloat = 40;
  p.wavinessFloat = 65;
  p.complexityFloat = 84;
  p.brillianceFloat = 40;
  p.blurFloat = 0;
  p.sizeFloat = 88;
  p.heightFloat = 20;
  p.undulationFloat = 40;
  p.randomSeed = 1841;
  p.legacyVectorA[0] = -0.68f;
  p.legacyVectorA[1] = -0.68f;
  p.legacyVectorA[2] = float(std::sqrt(0.0752));
  p.legacyVectorB[0] = 0;
  p.legacyVectorB[1] = -1;
  p.legacyVectorB[2] = 0;
  p.glue = 1;
  p.legacyInt10 = 0;
  p.legacyInt19 = 0;
  p.xCenter = 0.5f;
  p.yCenter = 0.2f;
  p.waterStyle = 2;
  const double k = 1.0 / std::sqrt(1.5);
  p.lightX = float(-0.5 * k);
  p.lightY = float(-0.5 * k);
  p.lightZ = float(1.0 * k);
}

void ResetParamBlock(ParamBlock& p) {
  p.proxyPreview = 0;
  p.previewScale = 1;
  p.renderTarget = kTargetHostImage;
  p.glue = 1;
  p.settingsVersion = -999;
  std::memset(p.name, 0, sizeof p.name);
  std::strncpy(p.name, kDefaultSettingsName, sizeof p.name - 1);
  SetDefaultLook(p);
}

// The look is three stretches of the record plus the name.
static void CopyRange(ParamBlock& to, const ParamBlock& from, size_t begin, size_t end) {
  std::memcpy(reinterpret_cast<char*>(&to) + begin, reinterpret_cast<const char*>(&from) + begin,
              end - begin);
}

void CopyLook(ParamBlock& live, ParamBlock& snapshot, bool restore) {
  ParamBlock& to = restore ? live : snapshot;
  const ParamBlock& from = restore ? snapshot : live;
  std::memcpy(to.legacyVectorA, from.legacyVectorA, sizeof to.legacyVectorA);
  std::memcpy(to.legacyVectorB, from.legacyVectorB, sizeof to.legacyVectorB);
  to.glue = from.glue;
  to.randomSeed = from.randomSeed;
  CopyRange(to, from, offsetof(ParamBlock, waterRed), offsetof(ParamBlock, outputSizeMode));
  size_t n = strnlen(from.name, sizeof from.name - 1);
  std::memcpy(to.name, from.name, n);
  to.name[n] = 0;
}

// Truncated toward zero and saturated like the fixed-point fields of the
// settings file: a float past the i32 range gives INT32_MAX or INT32_MIN
// (infinities too), NaN gives 0.
void SyncIntegerMirrors(ParamBlock& p) {
  p.perspective = SaturateToInt32(p.perspectiveFloat);
  p.altitude = SaturateToInt32(p.altitudeFloat);
  p.waviness = SaturateToInt32(p.wavinessFloat);
  p.complexity = SaturateToInt32(p.complexityFloat);
  p.brilliance = SaturateToInt32(p.brillianceFloat);
  p.blur = SaturateToInt32(p.blurFloat);
  p.rippleSize = SaturateToInt32(p.sizeFloat);
  p.rippleHeight = SaturateToInt32(p.heightFloat);
  p.rippleUndulation = SaturateToInt32(p.undulationFloat);
}

void UpgradeLoadedSettings(ParamBlock& p) {
  if (p.settingsVersion < 1) return;
  if (p.settingsVersion < 41) {
    p.horizonFloat = float(p.horizon);
    p.offsetFloat = float(p.offset);
  }
  if (p.settingsVersion >= 45) return;
  p.glitterRed = p.glitterGreen = p.glitterBlue = 0xFFFF;
  p.perspectiveFloat = float(p.perspective);
  p.altitudeFloat = float(p.altitude);
  p.wavinessFloat = float(p.waviness);
  p.complexityFloat = float(p.complexity);
  p.brillianceFloat = float(p.brilliance);
  p.blurFloat = float(p.blur);
  p.sizeFloat = float(p.rippleSize);
  p.heightFloat = float(p.rippleHeight);
  p.undulationFloat = float(p.rippleUndulation);
}

void ResetParamBlock() {
  if (gParams) ResetParamBlock(*gParams);
}
void SetDefaultLook() {
  if (gParams) SetDefaultLook(*gParams);
}
void CopyLook(ParamBlock* snapshot, bool restore) {
  if (gParams && snapshot) CopyLook(*gParams, *snapshot, restore);
}
void SyncIntegerMirrors() {
  if (gParams) SyncIntegerMirrors(*gParams);
}
void UpgradeLoadedSettings() {
  if (gParams) UpgradeLoadedSettings(*gParams);
}
