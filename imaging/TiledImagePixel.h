// Pixels as four floats in 0..1 (1.0 = the format's fullScale).
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"

// R, G, B, A of the pixel nearest (x, y). Gray formats give the value in R,
// G and B with A = 1. An image without tiles (or another format) gives 0.
void ReadPixel(int32_t x, int32_t y, const TiledImage* image, int32_t level, float out[4]);

// Stores R, G, B, A into an Rgba8, Rgba16 or RgbaFloat image (other formats
// ignore the call). Integer formats take each component times fullScale,
// truncated toward zero and not clamped: callers clamp first.
void WritePixel(int32_t x, int32_t y, TiledImage* image, int32_t level, const float in[4]);
