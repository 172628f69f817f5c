#include "water/Erfc.h"

#include <cmath>

float Erfc(double x) {
  double e = 2.0 * std::exp(-x * x);
  double root = std::sqrt(1.52 * x * x + 4.0);
  if (x > 0) return float(e / (root + 2.319 * x));
  return float(2.0 - e / (root - 2.319 * x));
}
