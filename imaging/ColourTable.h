// The two colour tables of the lightness-and-opponent glue modes and their
// tetrahedral lookup.
#pragma once

#include <cstdint>

// 16 x 16 x 16 byte triples; entry (i, j, k) of the first, second and third
// channel's grid index is at 3 i + 48 j + 768 k.
constexpr int32_t kColourTableBytes = 16 * 16 * 16 * 3;

// RGB grid colour (15 steps a channel) -> lightness 0..255 and the two
// opponent axes centred on 128 (CIELAB of a gamma-1.8 D65 RGB, stored as
// L x 2.55, a + 128, b + 128). Gray maps to (L, 128, 128).
extern const uint8_t kForwardColourTable[kColourTableBytes];
// (L, a, b) grid point -> RGB bytes, clipped to 0..255.
extern const uint8_t kInverseColourTable[kColourTableBytes];

// Tetrahedral interpolation of a table at a 15-bit colour (inputs clamped to
// 0..32768). out receives three 15-bit values; a table byte of 255 at a grid
// point gives 32760.
void ColourTableLookup(int32_t c1, int32_t c2, int32_t c3, const uint8_t* table, int32_t out[3]);
