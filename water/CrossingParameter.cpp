#include "water/CrossingParameter.h"

#include <cmath>

float CrossingParameter(const float p0[2], const float p1[2], const float s[2], const float e[2]) {
  const float lineX = e[0] - s[0];
  const float lineY = e[1] - s[1];
  const float den = (p1[0] - p0[0]) * lineY - (p1[1] - p0[1]) * lineX;
  if (std::fabs(den) < 1e-5f) return 0.5f;
  return ((p0[1] - s[1]) * lineX - (p0[0] - s[0]) * lineY) / den;
}
