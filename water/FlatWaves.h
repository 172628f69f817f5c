// The 2-D wave displacement of the flat style.
#pragma once

#include "imaging/NoiseTables.h"

// The flat style's octave count follows `complexityFloat` (x 0.06 + 1.01),
// so a scripted or preset value drives the per-pixel loop. Above this value
// the count stays that of this value: 61.01 octaves, ten times the 7.01 of
// the dialog's largest complexity (100). Octaves that fine add nothing to a
// picture anyway: the lattice coordinates grow by 1.7134 per octave, and
// after about 40 octaves they are whole f32 numbers, where the noise is
// exactly 0 (over millions of points 61 and 121 octaves sum to the same
// bits); past about 150 they overflow and the sum became NaN.
constexpr float kMaxFlatComplexity = 1000.0f;

// The octave count of a complexity (the value FlatWaves takes).
constexpr float FlatOctaves(float complexity) {
  const float c = complexity > kMaxFlatComplexity ? kMaxFlatComplexity : complexity;
  return float(c * 0.06 + 1.01);
}

// Sums `octaves` octaves of quintic noise (the last one fractional) on a
// turned, scaled lattice into the displacement (dx, dz); single precision.
// Counts above FlatOctaves(kMaxFlatComplexity) are taken as that count.
void FlatWaves(float x, float z, float octaves, const NoiseTables& noise, float& dx, float& dz);
