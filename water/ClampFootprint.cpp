#include "water/ClampFootprint.h"

#include <algorithm>
#include <cmath>

#include "water/PixelRecord.h"

void ClampFootprint(PixelRecord& record) {
  float* f = record.footprint;
  float m = std::max(f[0] * f[0] + f[1] * f[1], f[2] * f[2] + f[3] * f[3]);
  if (m > 0.2025f) {
    float k = 0.45f / std::sqrt(m);
    for (int i = 0; i < 4; ++i) f[i] *= k;
  }
}
