// Noise2 at four points at once, lane for lane the same values as Noise2.
#pragma once

#include <cstdint>

#include "imaging/Noise.h"
#include "imaging/NoiseTables.h"

#if defined(__SSE4_1__)
#include <smmintrin.h>

namespace noise_detail {

// (3 - 2t) t^2 per lane: t^2 in single precision, the rest in double.
inline __m128 CubicFade4(__m128 t) {
  const __m128 t2 = _mm_mul_ps(t, t);
  const __m128d three = _mm_set1_pd(3.0), two = _mm_set1_pd(2.0);
  const __m128d lo = _mm_mul_pd(_mm_sub_pd(three, _mm_mul_pd(two, _mm_cvtps_pd(t))),
                                _mm_cvtps_pd(t2));
  const __m128d hi =
      _mm_mul_pd(_mm_sub_pd(three, _mm_mul_pd(two, _mm_cvtps_pd(_mm_movehl_ps(t, t)))),
                 _mm_cvtps_pd(_mm_movehl_ps(t2, t2)));
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// t - 1 per lane, formed in double and rounded to single precision.
inline __m128 MinusOne4(__m128 t) {
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d lo = _mm_sub_pd(_mm_cvtps_pd(t), one);
  const __m128d hi = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(t, t)), one);
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

}  // namespace noise_detail

// Noise2 of the four lanes of (x, y).
inline __m128 Noise2x4(const NoiseTables& t, __m128 x, __m128 y) {
  using namespace noise_detail;
  const __m128 fx0 = _mm_floor_ps(x), fy0 = _mm_floor_ps(y);
  const __m128 fx = _mm_sub_ps(x, fx0), fy = _mm_sub_ps(y, fy0);
  const __m128 u = CubicFade4(fx), v = CubicFade4(fy);
  const __m128 fx1 = MinusOne4(fx), fy1 = MinusOne4(fy);

  // The lattice columns: the low eight bits of the floored coordinates. A
  // coordinate too large for 32 bits (or NaN) converts to 0x80000000, whose
  // low bits are 0 like those of every float that large.
  const __m128i mask = _mm_set1_epi32(255);
  alignas(16) int32_t X[4], Y[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(X), _mm_and_si128(_mm_cvttps_epi32(fx0), mask));
  _mm_store_si128(reinterpret_cast<__m128i*>(Y), _mm_and_si128(_mm_cvttps_epi32(fy0), mask));

  alignas(16) float gx00[4], gy00[4], gx10[4], gy10[4], gx01[4], gy01[4], gx11[4], gy11[4];
  const int32_t* p = t.noisePermutation;
  for (int i = 0; i < 4; ++i) {
    const int32_t A = p[X[i]] + Y[i], B = p[X[i] + 1] + Y[i];
    const int32_t h00 = p[p[A]] & 15, h10 = p[p[B]] & 15;
    const int32_t h01 = p[p[A + 1]] & 15, h11 = p[p[B + 1]] & 15;
    gx00[i] = kGradientX[h00];
    gy00[i] = kGradientY[h00];
    gx10[i] = kGradientX[h10];
    gy10[i] = kGradientY[h10];
    gx01[i] = kGradientX[h01];
    gy01[i] = kGradientY[h01];
    gx11[i] = kGradientX[h11];
    gy11[i] = kGradientY[h11];
  }
  const __m128 c00 = _mm_add_ps(_mm_mul_ps(fx, _mm_load_ps(gx00)), _mm_mul_ps(fy, _mm_load_ps(gy00)));
  const __m128 c10 = _mm_add_ps(_mm_mul_ps(fx1, _mm_load_ps(gx10)), _mm_mul_ps(fy, _mm_load_ps(gy10)));
  const __m128 c01 = _mm_add_ps(_mm_mul_ps(fx, _mm_load_ps(gx01)), _mm_mul_ps(fy1, _mm_load_ps(gy01)));
  const __m128 c11 =
      _mm_add_ps(_mm_mul_ps(fx1, _mm_load_ps(gx11)), _mm_mul_ps(fy1, _mm_load_ps(gy11)));
  const __m128 a = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), u));
  const __m128 b = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), u));
  return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), v));
}

#endif  // __SSE4_1__
