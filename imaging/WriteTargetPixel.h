// Stores one finished pixel into the job's render target: the host's output
// buffer (target 0), the dialog's planar preview buffer (target 1) or the
// offline render's image (target 2).
#pragma once

#include <cstdint>

struct TileJob;

// x, y in the job's coordinates; colour R, G, B, A in 0..1 (float targets
// may carry values above 1).
void WriteTargetPixel(int32_t x, int32_t y, const float colour[4], const TileJob& job);

// Stores the picture's own pixel at (x, y), element for element: the host's
// input pixel into its output buffer (target 0) or, for an 8-bit host, into
// the preview (target 1; other depths go through the preview's conversion),
// or the picture's texel into the offline image (target 2). False when the
// job has no picture to take it from (no input buffer, no source image).
bool WritePicturePixel(int32_t x, int32_t y, const TileJob& job);
