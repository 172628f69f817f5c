// The cross-section of one ring of ripples, and its mean over a period.
#pragma once

#include <cmath>

// 0.05 (2.5 + g)^3 with g the crest parabola of frac(t) - 0.5; each
// intermediate is single precision.
inline float RingProfile(float t) {
  float a = (t - std::floor(t)) - 0.5f;
  float g = float(8.0 * a - 16.0 * a * std::fabs(a));
  float b = 2.5f + g;
  float cube = float(double(b) * b * b);
  return float(0.05 * cube);
}
