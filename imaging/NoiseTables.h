// The seeded random data of one render, rebuilt from the random seed before
// every render and only read by the renderer.
#pragma once

#include <cstdint>

struct NoiseTables {
  int32_t randomBytes[2048];       // 0..255, intermediate
  float randomTable[2048];         // the renderer's random numbers in 0..1
  int32_t noisePermutation[512];   // rotated reference permutation, repeated
};
