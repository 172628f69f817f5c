#include "imaging/BlendColour.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The colour of hue h between the channel levels p (low) and q (high).
inline void Sextant(float h, float p, float q, float out[3]) {
  float h6 = h * 6.0f;
  // A full turn (6) is sextant 0; anything outside 0..6 (only a NaN hue can
  // be) counts as 0 too.
  if (!(h6 >= 0.0f && h6 < 6.0f)) h6 = 0.0f;
  const int n = int(h6);
  const float f = h6 - float(n);
  const float rising = p + (q - p) * f, falling = q - (q - p) * f;
  switch (n) {
    case 0: out[0] = q, out[1] = rising, out[2] = p; break;
    case 1: out[0] = falling, out[1] = q, out[2] = p; break;
    case 2: out[0] = p, out[1] = q, out[2] = rising; break;
    case 3: out[0] = p, out[1] = falling, out[2] = q; break;
    case 4: out[0] = rising, out[1] = p, out[2] = q; break;
    default: out[0] = q, out[1] = p, out[2] = falling; break;
  }
}

}  // namespace

HslColour BlendHsl(float r, float g, float b) {
  const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const float l = (mx + mn) / 2.0f;
  if (l <= 0.0f || mx == mn) return {0.0f, 0.0f, l};
  const float d = mx - mn;
  const float s = l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
  float h;
  if (r == mx)
    h = (g - b) / d;
  else if (g == mx)
    h = 2.0f + (b - r) / d;
  else
    h = 4.0f + (r - g) / d;
  h *= 0.16666667f;
  if (h < 0.0f) h += 1.0f;
  return {h, s, l};
}

void BlendRgbOf(float h, float s, float l, float out[3]) {
  const float q = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float p = 2.0f * l - q;
  if (q <= 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  Sextant(h, p, q, out);
}

float BlendHueLuma(float h, float s) {
  const float q = (s + 1.0f) / 2.0f, p = 1.0f - q;
  if (q <= 0.0f) return 0.0f;
  float c[3];
  Sextant(h, p, q, c);
  return 0.28f * c[0] + 0.52f * c[1] + 0.2f * c[2];
}

float BlendPerceived(float l, float y) {
  if (l > 0.5f) return (l - 0.5f) * 2.0f * (1.0f - y) + y;
  return 2.0f * l * y;
}

float BlendLightFor(float y, float t) {
  if (t >= 1.0f) return 1.0f;
  if (t <= 0.0f) return 0.0f;
  if (y < 0.0f) y = 0.0f;
  if (y > 1.0f) y = 1.0f;
  if (t <= y) return t / y * 0.5f;
  return (t - y) / (1.0f - y) * 0.5f + 0.5f;
}

float BlendSoft(float a, float b) {
  float t;
  if (b > a && b > 0.0f)
    t = a * 0.5f / b;
  else if (b <= a && a > 0.0f)
    t = 1.0f - b * 0.5f / a;
  else
    return 1.0f;
  return t < 1.0f ? t : 1.0f;
}

float BlendAngleOf(float x, float y) {
  if (y == 0.0f) return x > 0.0f ? 0.0f : kPi;
  float a = std::atan2(y, x);
  if (a < 0.0f) a += kTwoPi;
  return a;
}
