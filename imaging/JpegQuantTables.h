// The two sets of quantisation tables of the JPEG writer: ten rows of 64
// entries each (luminance and chrominance), one row per tenth of the quality
// scale, in the library's row-by-row coefficient order.
#pragma once

#include <cstdint>

constexpr int kJpegQuantRows = 10;

// Row index 0..9 (quality / 10).
const uint16_t* JpegLuminanceRow(int index);
const uint16_t* JpegChrominanceRow(int index);
