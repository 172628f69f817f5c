#include "water/FlatWaves.h"

#include <cmath>

#include "water/WaveNoise.h"

void FlatWaves(float x, float z, float octaves, const NoiseTables& noise, float& dx, float& dz) {
  constexpr float kCos = 0.7771459f, kSin = 0.6293203f;
  static constexpr float kMaxOctaves = FlatOctaves(kMaxFlatComplexity);
  if (octaves > kMaxOctaves) octaves = kMaxOctaves;
  dx = 0;
  dz = 0;
  float p = x, q = z;
  int n = 1;
  if (octaves > 1) {
    do {
      dx += WaveNoiseQuintic(noise, kCos * p - kSin * q, kSin * p + kCos * q);
      p += 25.0764f;
      q += 723.453f;
      dz += WaveNoiseQuintic(noise, kCos * p - kSin * q, kSin * p + kCos * q);
      q += 65.81998f;
      n += 1;
      p = (p + 44.8452f) * 1.7134f;
      q = q * 1.7134f;
    } while (octaves > float(n));
  }
  float fr = octaves >= 0 ? octaves - std::trunc(octaves) : octaves - std::trunc(octaves - 1);
  if (fr > 0) {
    dx += WaveNoiseQuintic(noise, p, q) * fr;
    q += 623.453f;
    p += 13.0764f;
    dz += WaveNoiseQuintic(noise, p, q) * fr;
  }
}
