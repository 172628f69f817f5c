// The seeded random data of a render and the two gradient-noise functions.
// Equal seeds give equal patterns on every machine: construction is exact
// integer and table work.
#pragma once

#include <cstdint>

#include "imaging/NoiseTables.h"

// The built-in 11-bit random numbers (1345 distinct values).
extern const uint16_t randomSource[2048];
// The 256-entry reference permutation of improved gradient noise.
extern const uint8_t kReferencePermutation[256];
// The 16 gradient pairs (gx, gy) indexed by the low four hash bits.
extern const int8_t noiseGradients[16][2];

// Builds randomBytes, randomTable and noisePermutation from a seed.
void PrepareNoise(NoiseTables& tables, int32_t seed);
// The same into the working block's tables (nothing without a working block).
void PrepareNoise(int32_t seed);

// Gradient noise with the cubic fade (3 - 2t) t^2; 0 at lattice points,
// period 256 in x and y.
float Noise2(const NoiseTables& tables, float x, float y);
// Gradient noise with the quintic fade ((6t - 15) t + 10) t^3.
float Noise2q(const NoiseTables& tables, float x, float y);
