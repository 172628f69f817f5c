// One octave of the crested, noise-warped wave pattern.
#pragma once

#include <cmath>

#include "water/CrestProfile.h"
#include "water/RenderContext.h"
#include "water/WaveNoise.h"
#include "water/WaveVector.h"

// (1 - r1 r2)^2 with r = sqrt(crest^2 + c) along each axis, the crests and
// roots in single precision.
inline double CrossedCrests(double x, double y, float c) {
  float g1 = float(CrestProfile(x));
  float g2 = float(CrestProfile(y));
  float r1 = std::sqrt(g1 * g1 + c);
  float r2 = std::sqrt(g2 * g2 + c);
  float p = r1 * r2;
  double m = 1.0 - p;
  return m * m;
}

// The unwarped, unnormalised shape (1 - r1 r2)^2 at (x, y) for crest
// rounding c, where r = sqrt(crest^2 + c) along each axis.
double OctaveShape(double x, double y, float c);

// Octave k at the lattice point q, which the noise warp moves in place;
// normalised by the octave's scale and offset. Inline: the surface gap
// evaluates ten of these per point.
inline double OctaveValue(Vec2d& q, float c, int k, const RenderContext& ctx) {
  float n = WaveNoise(*ctx.noise, float(q.u), float(q.v));
  q.u += n;
  q.v += n;
  return CrossedCrests(q.u, q.v, c) * ctx.octaveScale[k] + ctx.octaveOffset[k];
}
