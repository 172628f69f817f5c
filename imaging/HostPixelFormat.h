// The per-job description of the host's buffers and depth, filled from the
// FilterRecord at the start of each composited job.
#pragma once

#include <cstdint>

#include "host/PluginGlobals.h"
#include "imaging/TiledImage.h"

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

  // What the job composites into, fixed for the length of the job.
  int32_t target;           // renderTarget: 0 host image, 1 preview, 2 offline image
  int32_t glue;             // the glue mode
  TiledImage* targetImage;  // target 2: the image written into
  uint8_t* preview;         // target 1: the planar 8-bit preview buffer, or null
  int32_t previewWidth, previewHeight;
  int32_t previewStride;  // bytes from one plane to the next
  int32_t previewPlanes;
};

// Host element width of a format: 1, 2 or 4 bytes per element.
inline int32_t HostElementBytes(const HostPixelFormat& f) {
  return f.is32Bit ? 4 : f.is16Bit ? 2 : 1;
}

// Fills the description from gFilterRecord for a job composited into
// `target`. Target 2 never reads the host's buffers (the host is not asked
// for them), so its input, output and mask stay empty; targetImage is the
// image of target 2 and decides whether that target is float. The preview
// fields are taken from `globals` for target 1.
void FillHostPixelFormat(HostPixelFormat& f, int32_t target, int32_t glue,
                         TiledImage* targetImage, const PluginGlobals* globals);

// The format of an image that mirrors the host image: RgbaFloat for the
// 32-bit modes or depth, Rgba16 for the 16-bit modes at depth 16, else Rgba8.
PixelFormat HostWorkingFormat();
