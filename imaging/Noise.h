// The seeded random data of a render and the two gradient-noise functions.
// Equal seeds give equal patterns on every machine: construction is exact
// integer and table work.
#pragma once

#include <cmath>
#include <cstdint>

#include "imaging/NoiseTables.h"

// The built-in 11-bit random numbers (1345 distinct values).
extern const uint16_t randomSource[2048];
// The 256-entry reference permutation of improved gradient noise.
extern const uint8_t kReferencePermutation[256];
// The 16 gradient pairs (gx, gy) indexed by the low four hash bits.
extern const int8_t noiseGradients[16][2];

// Builds randomBytes, randomTable and noisePermutation from a seed.
void PrepareNoise(NoiseTables& tables, int32_t seed);

// The renderer evaluates the noise millions of times per image: the
// functions are inline so that they are scheduled with their callers.
namespace noise_detail {

// noiseGradients as floats (the products with them are exact either way).
inline constexpr float kGradientX[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, -1, 0, 0};
inline constexpr float kGradientY[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, 1, 1, -1};

// The lattice column of a floored coordinate: truncated to 16 bits, then
// the low eight bits (so floor(-0.5) = -1 gives 255). Beyond 1e18 (and for
// NaN) the column is 0.
inline int32_t LatticeIndex(double floored) {
  if (!(std::fabs(floored) < 1.0e18)) return 0;
  return int32_t(int16_t(int64_t(floored))) & 255;
}

// Blends the four corner gradients at offsets (fx, fy) with fades u, v. The
// corners' gradient indices come from the cell's entry of cornerGradients,
// one read in place of six dependent permutation reads.
inline float Blend(const NoiseTables& t, int32_t X, int32_t Y, float fx, float fy, float u,
                   float v) {
  const uint32_t k = t.cornerGradients[X * 256 + Y];
  const int32_t h00 = int32_t(k & 15), h10 = int32_t((k >> 4) & 15);
  const int32_t h01 = int32_t((k >> 8) & 15), h11 = int32_t(k >> 12);
  const float fx1 = float(double(fx) - 1.0), fy1 = float(double(fy) - 1.0);
  const float c00 = fx * kGradientX[h00] + fy * kGradientY[h00];
  const float c10 = fx1 * kGradientX[h10] + fy * kGradientY[h10];
  const float c01 = fx * kGradientX[h01] + fy1 * kGradientY[h01];
  const float c11 = fx1 * kGradientX[h11] + fy1 * kGradientY[h11];
  const float a = c00 + (c10 - c00) * u;
  const float b = c01 + (c11 - c01) * u;
  return a + (b - a) * v;
}

// (3 - 2t) t^2 with t^2 in single precision and the rest in double.
inline float CubicFade(float t) {
  const float t2 = t * t;
  return float((3.0 - 2.0 * double(t)) * double(t2));
}

inline float QuinticFade(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * (t * t * t); }

}  // namespace noise_detail

// Gradient noise with the cubic fade (3 - 2t) t^2; 0 at lattice points,
// period 256 in x and y.
inline float Noise2(const NoiseTables& t, float x, float y) {
  using namespace noise_detail;
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const float fx = x - fx0, fy = y - fy0;
  return Blend(t, LatticeIndex(fx0), LatticeIndex(fy0), fx, fy, CubicFade(fx), CubicFade(fy));
}

// Gradient noise with the quintic fade ((6t - 15) t + 10) t^3.
inline float Noise2q(const NoiseTables& t, float x, float y) {
  using namespace noise_detail;
  const double fx0 = std::floor(double(x)), fy0 = std::floor(double(y));
  const float fx = float(double(x) - fx0), fy = float(double(y) - fy0);
  return Blend(t, LatticeIndex(fx0), LatticeIndex(fy0), fx, fy, QuinticFade(fx), QuinticFade(fy));
}
