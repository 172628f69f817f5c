// The glue: how a rendered water pixel is combined with the image pixel
// beneath it, by glue value 1 to 69.
#pragma once

#include <cstdint>

// result = water combined with source by the mode `glue`. water's R, G, B are
// at least 0 and may exceed 1.0 (glints), its A is in 0..1; source is in
// 0..1. Colour channels are blended in 15-bit fixed point (trunc(c x 32768),
// 32768 = 1.0) and come back as value / 32768; alpha is water's (starbright
// gives its brightness scale). Results may lie outside 0..1 when water
// exceeds 1.0: the caller clamps them to 0..1.
//
// Glue 1 returns water bit for bit; any value outside 1..69 returns water
// truncated to 15 bits. Intermediates are carried in 64 or 128 bits, so no
// input overflows them, and the results equal those of 32-bit arithmetic
// wherever that does not overflow; conversions from float saturate to the
// 32-bit range (NaN gives 0). Several modes give negative results once water
// exceeds 1.0 (difference, queen, north, ...). result may be the same array
// as water or source. Pure: runs on every thread at once.
void GlueBlend(const float water[4], const float source[4], float result[4], int32_t glue);
