// The crest profile of the waves: a parabolic stand-in for sin t.
#pragma once

#include <cmath>

// 8f - 16f|f| with f = frac(t / 2 pi + 0.5) - 0.5: 0 at 0, +1 at pi/2,
// -1 at -pi/2, period 2 pi.
inline double CrestProfile(double t) {
  constexpr double kTwoPi = 6.283185307179586;
  double a = t / kTwoPi + 0.5;
  double f = (a - std::floor(a)) - 0.5;
  return 8.0 * f - 16.0 * f * std::fabs(f);
}
