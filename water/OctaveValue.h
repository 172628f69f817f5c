// One octave of the crested, noise-warped wave pattern.
#pragma once

#include "water/RenderContext.h"
#include "water/WaveVector.h"

// The unwarped, unnormalised shape (1 - r1 r2)^2 at (x, y) for crest
// rounding c, where r = sqrt(crest^2 + c) along each axis.
double OctaveShape(double x, double y, float c);
// Octave k at the lattice point q, which the noise warp moves in place;
// normalised by the octave's scale and offset.
double OctaveValue(Vec2d& q, float c, int k, const RenderContext& ctx);
