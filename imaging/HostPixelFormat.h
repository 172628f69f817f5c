// The per-job description of the host's buffers and depth, filled from the
// FilterRecord at the start of each composited job.
#pragma once

#include <cstdint>

#include "host/PluginGlobals.h"

struct HostPixelFormat {
  uint8_t hasTransparency;
  int32_t planes;       // colour planes; below 3 means gray
  int32_t inputPlanes;  // interleaved input planes: the input column step in elements
  void* input;
  int32_t inputRowBytes;
  void* output;
  int32_t outputRowBytes;
  int32_t alphaPlane;  // index of the transparency plane within a pixel
  IRect outputRect;
  const uint8_t* mask;
  int32_t maskRowBytes;
  int32_t columnStep;  // the host's plane count: the output column step
  uint8_t gray, is8Bit, is16Bit, is32Bit;
  uint8_t floatTarget;
  int32_t maxValue;   // 255, 32768 or 65535
  int32_t alphaFull;  // 255, 32768 or 1
  float fullScale;    // 255, 32768 or 1
  float invMaxValue, invAlphaFull, invFullScale;
  int32_t halfValue;  // 128, 16384 or 32767
  int32_t unitValue;  // 128 for 8-bit, else 1
};
