// The gradient noise that warps the wave lattice and displaces the flat
// style, bound to the render's noise tables.
#pragma once

#include "imaging/Noise.h"
#include "imaging/NoiseTables.h"

// Cubic-fade noise at (x, y).
inline float WaveNoise(const NoiseTables& t, float x, float y) { return Noise2(t, x, y); }
// Quintic-fade noise at (x, y).
inline float WaveNoiseQuintic(const NoiseTables& t, float x, float y) { return Noise2q(t, x, y); }
