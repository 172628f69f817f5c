// Four lattice points of the wave octaves at once on processors with AVX2:
// lane for lane the value OctaveValue gives.
#pragma once

#if defined(__SSE4_1__)
#include <immintrin.h>

#include "imaging/NoiseBatch.h"
#include "imaging/NoiseTables.h"

// CrestProfile of four lanes.
__attribute__((target("avx2"))) inline __m256d CrestProfile4(__m256d t) {
  const __m256d a =
      _mm256_add_pd(_mm256_div_pd(t, _mm256_set1_pd(6.283185307179586)), _mm256_set1_pd(0.5));
  const __m256d f = _mm256_sub_pd(_mm256_sub_pd(a, _mm256_floor_pd(a)), _mm256_set1_pd(0.5));
  const __m256d absF = _mm256_andnot_pd(_mm256_set1_pd(-0.0), f);
  return _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(8.0), f),
                       _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(16.0), f), absF));
}

// OctaveValue of the lattice points (u, v) of four lanes, with their crest
// rounding c and their octaves' scale and offset.
__attribute__((target("avx2"))) inline __m256d OctaveGroupAvx2(const NoiseTables& noise,
                                                              __m256d u, __m256d v, __m128 c,
                                                              __m256d scale, __m256d offset) {
  const __m128 n = Noise2x4Avx2(noise, _mm256_cvtpd_ps(u), _mm256_cvtpd_ps(v));
  // The warp moves both coordinates of a point by its noise value.
  const __m256d nd = _mm256_cvtps_pd(n);
  const __m128 g1 = _mm256_cvtpd_ps(CrestProfile4(_mm256_add_pd(u, nd)));
  const __m128 g2 = _mm256_cvtpd_ps(CrestProfile4(_mm256_add_pd(v, nd)));
  const __m128 r1 = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(g1, g1), c));
  const __m128 r2 = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(g2, g2), c));
  const __m256d m = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_cvtps_pd(_mm_mul_ps(r1, r2)));
  return _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(m, m), scale), offset);
}

// The same for eight lanes on processors with AVX-512 (F and VL).
__attribute__((target("avx2,avx512f,avx512vl"))) inline __m512d CrestProfile8(__m512d t) {
  const __m512d a =
      _mm512_add_pd(_mm512_div_pd(t, _mm512_set1_pd(6.283185307179586)), _mm512_set1_pd(0.5));
  const __m512d f = _mm512_sub_pd(
      _mm512_sub_pd(a, _mm512_maskz_roundscale_pd(0xFF, a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)),
      _mm512_set1_pd(0.5));
  const __m512d absF = _mm512_castsi512_pd(_mm512_maskz_andnot_epi64(
      0xFF, _mm512_castpd_si512(_mm512_set1_pd(-0.0)), _mm512_castpd_si512(f)));
  return _mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(8.0), f),
                       _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(16.0), f), absF));
}

__attribute__((target("avx2,avx512f,avx512vl"))) inline __m512d OctaveGroupAvx512(
    const NoiseTables& noise, __m512d u, __m512d v, __m256 c, __m512d scale, __m512d offset) {
  const __m256 n = Noise2x8Avx512(noise, _mm512_maskz_cvtpd_ps(0xFF, u), _mm512_maskz_cvtpd_ps(0xFF, v));
  const __m512d nd = _mm512_maskz_cvtps_pd(0xFF, n);
  const __m256 g1 = _mm512_maskz_cvtpd_ps(0xFF, CrestProfile8(_mm512_add_pd(u, nd)));
  const __m256 g2 = _mm512_maskz_cvtpd_ps(0xFF, CrestProfile8(_mm512_add_pd(v, nd)));
  const __m256 r1 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(g1, g1), c));
  const __m256 r2 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(g2, g2), c));
  const __m512d m = _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_maskz_cvtps_pd(0xFF, _mm256_mul_ps(r1, r2)));
  return _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(m, m), scale), offset);
}

#endif  // __SSE4_1__
