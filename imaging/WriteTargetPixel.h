// Stores one finished pixel into the job's render target: the host's output
// buffer (target 0), the dialog's planar preview buffer (target 1) or the
// offline render's image (target 2).
#pragma once

#include <cstdint>

struct TileJob;

// x, y in the job's coordinates; colour R, G, B, A in 0..1 (float targets
// may carry values above 1).
void WriteTargetPixel(int32_t x, int32_t y, const float colour[4], const TileJob& job);
