// The host's pixels: the per-job description of the host's buffers and depth
// (filled by the render, render/HostBuffers.h), reading one pixel of the
// host's input buffer and storing a finished pixel into the render target.
#pragma once

#include <cstdint>

#include "imaging/IRect.h"
#include "imaging/RenderTarget.h"
#include "imaging/TiledImage.h"

// -----------------------------------------------------------------------------
// Host pixel format
// -----------------------------------------------------------------------------
// The per-job description of the host's buffers and depth, filled from the
// FilterRecord at the start of each composited job (FillHostPixelFormat).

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

// -----------------------------------------------------------------------------
// Read host pixel
// -----------------------------------------------------------------------------
// Reads one pixel of the host's input buffer of a tile as floats in 0..1.
// The pixel writers below take the same pair: the tile's description `f`
// and its rectangle `tile` (a job's jobRect), the rectangle the host's
// buffers in `f` cover.

// x, y in the tile's coordinates (inside `tile`). Gives (0, 0, 0, 0) when
// the host gave no input buffer.
void ReadHostPixel(int32_t x, int32_t y, float out[4], const HostPixelFormat& f, const IRect& tile);

// -----------------------------------------------------------------------------
// Write target pixel
// -----------------------------------------------------------------------------
// Stores one finished pixel into the tile's render target: the host's output
// buffer (target 0), the dialog's planar preview buffer (target 1) or the
// offline render's image (target 2).

// x, y in the tile's coordinates; colour R, G, B, A in 0..1 (float targets
// may carry values above 1).
void WriteTargetPixel(int32_t x, int32_t y, const float colour[4], const HostPixelFormat& f,
                      const IRect& tile);

// Stores the picture's own pixel at (x, y), element for element: the host's
// input pixel into its output buffer (target 0) or, for an 8-bit host, into
// the preview (target 1; other depths go through the preview's conversion),
// or the texel of `picture` (the image the job read) into the offline image
// (target 2). False when there is no picture to take it from (no input
// buffer, no picture).
bool WritePicturePixel(int32_t x, int32_t y, const HostPixelFormat& f, const IRect& tile,
                       const TiledImage* picture);
