#include "imaging/SpillHighlights.h"

void SpillHighlights(float colour[4]) {
  float& r = colour[0];
  float& g = colour[1];
  float& b = colour[2];
  int bits = 0;
  float excess = 0.0f;
  if (r > 1.0f) {
    bits |= 1;
    excess += r - 1.0f;
  }
  if (g > 1.0f) {
    bits |= 2;
    excess += g - 1.0f;
  }
  if (b > 1.0f) {
    bits |= 4;
    excess += b - 1.0f;
  }
  const float f = excess * 60.0f * 0.00390625f;
  const float h = f * 0.5f;
  switch (bits) {
    case 1:
      g = g + h;
      b = b + h;
      if (g > 1.0f) b = (g - 1.0f) + b;
      if (b > 1.0f) g = (b - 1.0f) + g;
      break;
    case 2:
      b = b + h;
      r = r + h;
      if (r > 1.0f) b = (r - 1.0f) + b;
      if (b > 1.0f) r = (b - 1.0f) + r;
      break;
    case 3:
      b = b + f;
      break;
    case 4:
      r = r + h;
      g = g + h;
      if (r > 1.0f) g = (r - 1.0f) + g;
      if (g > 1.0f) r = (g - 1.0f) + r;
      break;
    case 5:
      g = g + f;
      break;
    case 6:
      r = r + f;
      break;
    default:  // none or all three above 1.0
      break;
  }
}
