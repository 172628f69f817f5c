// The 5 x 5 windowed-sinc sampler at one level and its trilinear use.
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"

// Samples a level at pixel coordinates whose pixel centres lie on integers
// (callers pass u x scaleU - 0.5). Results are in the image's own scale
// (0..255, 0..32768 or float); negative lobes may overshoot slightly.
void SampleLevel(const TiledImage* image, int32_t level, float x, float y, float out[4]);

// Trilinear: level (clamped so that level + 1 exists) and, unless fraction is
// exactly 0, level + 1 mixed in by fraction. u, v are normalised. An image
// with a single level samples level 0 alone.
void SampleMip(const TiledImage* image, int32_t level, float fraction, float u, float v,
               float out[4]);

// SampleMip times the image's invFullScale.
void SampleMipNormalised(const TiledImage* image, int32_t level, float fraction, float u, float v,
                         float out[4]);
