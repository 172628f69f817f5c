// The 2-D wave displacement of the flat style.
#pragma once

#include "imaging/NoiseTables.h"

// Sums `octaves` octaves of quintic noise (the last one fractional) on a
// turned, scaled lattice into the displacement (dx, dz); single precision.
void FlatWaves(float x, float z, float octaves, const NoiseTables& noise, float& dx, float& dz);
