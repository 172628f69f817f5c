// Bilinear sampling in 0..1 units with the image's address mode applied to
// each of the four corners.
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"

// Corners (u, v), (u + du, v), (u, v + dv), (u + du, v + dv) with du, dv one
// pixel of the level; a corner the address mode leaves without a sample
// counts as transparent black.
void SampleBilinear(float u, float v, const TiledImage* image, int32_t level, float out[4]);
