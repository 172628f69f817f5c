#include "water/BlendCoverage.h"

void BlendCoverage(const float c1[4], const float c2[4], float w, float out[4]) {
  const float a = (1.0f - w) * c1[3] + w * c2[3];
  if (a <= 0.0f) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  const float k = w * c2[3] / a;
  for (int i = 0; i < 3; ++i) out[i] = c1[i] + (c2[i] - c1[i]) * k;
  out[3] = c1[3] + (c2[3] - c1[3]) * w;
}
