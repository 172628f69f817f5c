// Reads one pixel of the host's input buffer of a job as floats in 0..1.
#pragma once

#include <cstdint>

struct TileJob;

// x, y in the job's coordinates (inside its jobRect). Gives (0, 0, 0, 0)
// when the host gave no input buffer.
void ReadHostPixel(int32_t x, int32_t y, float out[4], const TileJob& job);
