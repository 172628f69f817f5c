#include "settings/RandomSettings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "settings/ParamBlock.h"

int32_t RandomInt(int32_t lo, int32_t hi) {
  if (hi <= lo) return lo;  // an empty range would never accept a draw
  const uint32_t range = uint32_t(int64_t(hi) - int64_t(lo));
  uint32_t m = 1;
  while (m < range) m = (m << 1) | 1;
  for (;;) {
    const uint32_t r = (uint32_t(std::rand()) >> 4) & m;
    if (r <= range) return int32_t(int64_t(lo) + r);
  }
}

double RandomUnit() { return double(std::rand() % 1000) * 0.001; }

namespace {

uint16_t Channel(double c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 65535;
  return uint16_t(c * 65535);
}

void StoreWater(ParamBlock& p, const Rgb& c) {
  p.waterRed = Channel(c.r);
  p.waterGreen = Channel(c.g);
  p.waterBlue = Channel(c.b);
}

}  // namespace

void RandomizeLook() {
  if (!gParams) return;
  ParamBlock& p = *gParams;
  p.wavinessFloat = float(RandomInt(10, 70));
  p.complexityFloat = float(RandomInt(0, 60));
  p.brillianceFloat = float(RandomInt(30, 60));
  {
    const int32_t a = RandomInt(0, 70), b = RandomInt(0, 70);
    p.blurFloat = float((a * b) / 100);
  }
  p.perspectiveFloat = float(RandomInt(20, 80));
  p.altitudeFloat = float(RandomInt(1, 90));
  if (p.waterStyle == 2) {
    p.complexityFloat = float(RandomInt(10, 90));
    p.brillianceFloat = float(RandomInt(20, 80));
    const int32_t a = RandomInt(0, 80), b = RandomInt(0, 80);
    p.blurFloat = float((a * b) / 100);
    const int32_t c = RandomInt(0, 80);
    p.blurFloat = float(c) * p.blurFloat / 100.0f;
    p.altitudeFloat = float(RandomInt(1, 50));
  }
  p.sizeFloat = float(RandomInt(20, 100));
  p.heightFloat = float(RandomInt(0, 60));
  p.undulationFloat = float(RandomInt(3, 80));
  p.randomSeed = std::rand() & 2047;

  if (p.waterStyle == 2) {
    const double u1 = RandomUnit(), u2 = RandomUnit(), u3 = RandomUnit();
    StoreWater(p, HsvToRgb((u1 - 0.5) * 0.35 + 0.55, u2 * 0.5 + 0.2, u3 * 0.2 + 0.1));
    const double u4 = RandomUnit(), u5 = RandomUnit(), u6 = RandomUnit();
    const Rgb glitter = HsvToRgb(u4 / 12 + 1.0 / 12, u5 * 0.4, u6 * 0.5 + 0.5);
    p.glitterRed = Channel(glitter.r);
    p.glitterGreen = Channel(glitter.g);
    p.glitterBlue = Channel(glitter.b);
  } else {
    double h, s, l;
    RgbToHsl(0.04, 0.05, 0.21, &h, &s, &l);
    h = h + (RandomInt(0, 100) - 50) * 0.05;
    s = RandomInt(0, 100) * 0.01 * s;
    l = RandomInt(0, 100) * 0.02 * l;
    if (RandomInt(0, 100) > 40) l = 0;
    StoreWater(p, HslToRgb(h, s, l));
  }
}

void RandomizeSeed() {
  if (gParams) gParams->randomSeed = std::rand() & 2047;
}

void NameRandom() {
  if (!gParams) return;
  std::memset(gParams->name, 0, sizeof gParams->name);
  std::strncpy(gParams->name, "random settings", sizeof gParams->name - 1);
}

Rgb HsvToRgb(double h, double s, double v) {
  const double x = 6 * h;
  int i = int(std::trunc(x));
  const double f = x - i;
  if (i >= 6) i = 0;
  Rgb c;
  switch (i) {
    case 0: c = {1, f, 0}; break;
    case 1: c = {1 - f, 1, 0}; break;
    case 2: c = {0, 1, f}; break;
    case 3: c = {0, 1 - f, 1}; break;
    case 4: c = {f, 0, 1}; break;
    default: c = {1, 0, 1 - f}; break;
  }
  const double m = std::fmax(c.r, std::fmax(c.g, c.b));
  c.r = (c.r - m) * s + m;
  c.g = (c.g - m) * s + m;
  c.b = (c.b - m) * s + m;
  const double n = std::fmax(c.r, std::fmax(c.g, c.b));
  if (!(n > 0)) return {0, 0, 0};
  const double k = v / n;
  return {c.r * k, c.g * k, c.b * k};
}

void RgbToHsl(double r, double g, double b, double* h, double* s, double* l) {
  const double mx = std::fmax(r, std::fmax(g, b));
  const double mn = std::fmin(r, std::fmin(g, b));
  *l = (mx + mn) / 2;
  *h = *s = 0;
  if (*l <= 0) {
    *l = 0;
    return;
  }
  const double d = mx - mn;
  if (d == 0) return;
  *s = *l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  double sixths;
  if (r == mx)
    sixths = g != mn ? 1 - (mx - g) / d : 5 + (mx - b) / d;
  else if (g == mx)
    sixths = b != mn ? 3 - (mx - b) / d : 1 + (mx - r) / d;
  else
    sixths = r == mn ? 3 + (mx - g) / d : 5 - (mx - r) / d;
  *h = sixths / 6;
}

Rgb HslToRgb(double h, double s, double l) {
  const double q = l <= 0.5 ? (s + 1) * l : s + l - s * l;
  if (q <= 0) return {0, 0, 0};
  const double p = 2 * l - q;
  const double x = 6 * h;
  int i = int(std::trunc(x));
  if (i > 5) i = 0;
  const double f = x - std::trunc(x);
  const double t = (q - p) * f;
  const double up = p + t, down = q - t;
  switch (i) {
    case 0: return {q, up, p};
    case 1: return {down, q, p};
    case 2: return {p, q, up};
    case 3: return {p, down, q};
    case 4: return {up, p, q};
    default: return {q, p, down};
  }
}
