// The seeded random data of one render, rebuilt from the random seed before
// every render and only read by the renderer.
#pragma once

#include <cstdint>

struct NoiseTables {
  int32_t randomBytes[2048];       // 0..255, intermediate
  float randomTable[2048];         // the renderer's random numbers in 0..1
  int32_t noisePermutation[512];   // rotated reference permutation, repeated
  // The gradient indices of the four corners of lattice cell (X, Y) at
  // [X * 256 + Y], derived from noisePermutation: bits 0..3 corner (X, Y),
  // 4..7 (X + 1, Y), 8..11 (X, Y + 1), 12..15 (X + 1, Y + 1). Two entries
  // more so that 32-bit reads of the last entry stay inside the table.
  uint16_t cornerGradients[65536 + 2];
  // The same corners from byte tables of 256 entries, for processors that
  // pick bytes from registers: the permutation, the permutation one column
  // on, and for each i the gradient indices of i and i + 1 (low and high
  // nibble). A cell's (A, B) are (permutation[X] + Y, nextPermutation[X] + Y)
  // modulo 256, and its four corners cornerPairs[A] and cornerPairs[B].
  uint8_t permutation[256];
  uint8_t nextPermutation[256];
  uint8_t cornerPairs[256];
};
