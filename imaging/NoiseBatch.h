// Noise2 at four or eight points at once, and Noise2q at eight, lane for
// lane the same values as the scalar functions. SSE4.1, with variants for
// processors that have AVX2 or AVX-512.
#pragma once

#include <cstdint>

#include "imaging/Noise.h"
#include "imaging/NoiseTables.h"
#include "imaging/ProcessorFeatures.h"

#if defined(__SSE4_1__)
#include <immintrin.h>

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

// The gradients (gx, gy) of two corners, (gx, gy) of the low four bits of
// the index and then of the high four.
struct GradientPairTable {
  alignas(16) float v[256][4];
};
constexpr GradientPairTable MakeGradientPairs() {
  GradientPairTable t{};
  for (int i = 0; i < 256; ++i) {
    t.v[i][0] = kGradientX[i & 15];
    t.v[i][1] = kGradientY[i & 15];
    t.v[i][2] = kGradientX[i >> 4];
    t.v[i][3] = kGradientY[i >> 4];
  }
  return t;
}
inline constexpr GradientPairTable kGradientPairs = MakeGradientPairs();

// t - 1 per lane for t in [0, 1): Noise2 forms it in double and rounds it to
// single precision, which gives the single-precision difference itself (the
// double difference is exact down to t = 2^-29, and below that both round to
// -1).
inline __m128 MinusOne4(__m128 t) { return _mm_sub_ps(t, _mm_set1_ps(1.0f)); }

// The four corner gradients of each lane's lattice cell blended at (fx, fy)
// with fades u, v, as Noise2 does.
inline __m128 BlendCorners4(const NoiseTables& t, __m128 fx0, __m128 fy0, __m128 fx, __m128 fy,
                            __m128 u, __m128 v) {
  const __m128 fx1 = MinusOne4(fx), fy1 = MinusOne4(fy);
  // The lattice cells: the low eight bits of the floored coordinates. A
  // coordinate too large for 32 bits (or NaN) converts to 0x80000000, whose
  // low bits are 0 like those of every float that large.
  const __m128i mask = _mm_set1_epi32(255);
  const __m128i X = _mm_and_si128(_mm_cvttps_epi32(fx0), mask);
  const __m128i Y = _mm_and_si128(_mm_cvttps_epi32(fy0), mask);
  alignas(16) int32_t cell[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(cell), _mm_or_si128(_mm_slli_epi32(X, 8), Y));
  const uint16_t* corners = t.cornerGradients;
  const uint32_t k0 = corners[cell[0]], k1 = corners[cell[1]];
  const uint32_t k2 = corners[cell[2]], k3 = corners[cell[3]];
  // Per lane a row (gx, gy, gx, gy) of two corners; turned, one register
  // per gradient component and corner.
  __m128 gx00 = _mm_load_ps(kGradientPairs.v[k0 & 255]);  // lane 0: corners 00, 10
  __m128 gy00 = _mm_load_ps(kGradientPairs.v[k1 & 255]);  // lane 1
  __m128 gx10 = _mm_load_ps(kGradientPairs.v[k2 & 255]);  // lane 2
  __m128 gy10 = _mm_load_ps(kGradientPairs.v[k3 & 255]);  // lane 3
  _MM_TRANSPOSE4_PS(gx00, gy00, gx10, gy10);
  __m128 gx01 = _mm_load_ps(kGradientPairs.v[k0 >> 8]);  // lane 0: corners 01, 11
  __m128 gy01 = _mm_load_ps(kGradientPairs.v[k1 >> 8]);
  __m128 gx11 = _mm_load_ps(kGradientPairs.v[k2 >> 8]);
  __m128 gy11 = _mm_load_ps(kGradientPairs.v[k3 >> 8]);
  _MM_TRANSPOSE4_PS(gx01, gy01, gx11, gy11);
  const __m128 c00 = _mm_add_ps(_mm_mul_ps(fx, gx00), _mm_mul_ps(fy, gy00));
  const __m128 c10 = _mm_add_ps(_mm_mul_ps(fx1, gx10), _mm_mul_ps(fy, gy10));
  const __m128 c01 = _mm_add_ps(_mm_mul_ps(fx, gx01), _mm_mul_ps(fy1, gy01));
  const __m128 c11 = _mm_add_ps(_mm_mul_ps(fx1, gx11), _mm_mul_ps(fy1, gy11));
  const __m128 a = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), u));
  const __m128 b = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), u));
  return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), v));
}

}  // namespace noise_detail

// Noise2 of the four lanes of (x, y).
inline __m128 Noise2x4(const NoiseTables& t, __m128 x, __m128 y) {
  using namespace noise_detail;
  const __m128 fx0 = _mm_floor_ps(x), fy0 = _mm_floor_ps(y);
  const __m128 fx = _mm_sub_ps(x, fx0), fy = _mm_sub_ps(y, fy0);
  return BlendCorners4(t, fx0, fy0, fx, fy, CubicFade4(fx), CubicFade4(fy));
}

// The same for processors with AVX2 (the caller checks), whose conversions
// between four floats and four doubles take one instruction.
__attribute__((target("avx2"))) inline __m128 CubicFade4Avx2(__m128 t) {
  const __m128 t2 = _mm_mul_ps(t, t);
  const __m256d r = _mm256_mul_pd(
      _mm256_sub_pd(_mm256_set1_pd(3.0), _mm256_mul_pd(_mm256_set1_pd(2.0), _mm256_cvtps_pd(t))),
      _mm256_cvtps_pd(t2));
  return _mm256_cvtpd_ps(r);
}

__attribute__((target("avx2"))) inline __m128 Noise2x4Avx2(const NoiseTables& t, __m128 x,
                                                           __m128 y) {
  using namespace noise_detail;
  const __m128 fx0 = _mm_floor_ps(x), fy0 = _mm_floor_ps(y);
  const __m128 fx = _mm_sub_ps(x, fx0), fy = _mm_sub_ps(y, fy0);
  return BlendCorners4(t, fx0, fy0, fx, fy, CubicFade4Avx2(fx), CubicFade4Avx2(fy));
}

// (3 - 2t) t^2 of eight lanes with AVX2: t^2 in single precision, the rest
// in double, four lanes at a time.
__attribute__((target("avx2"))) inline __m256 CubicFade8Avx2(__m256 t) {
  const __m256 t2 = _mm256_mul_ps(t, t);
  const __m256d three = _mm256_set1_pd(3.0), two = _mm256_set1_pd(2.0);
  const __m256d lo = _mm256_mul_pd(
      _mm256_sub_pd(three, _mm256_mul_pd(two, _mm256_cvtps_pd(_mm256_castps256_ps128(t)))),
      _mm256_cvtps_pd(_mm256_castps256_ps128(t2)));
  const __m256d hi = _mm256_mul_pd(
      _mm256_sub_pd(three, _mm256_mul_pd(two, _mm256_cvtps_pd(_mm256_extractf128_ps(t, 1)))),
      _mm256_cvtps_pd(_mm256_extractf128_ps(t2, 1)));
  return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

// The gradient component of eight lanes' gradient indices h (0..15) from its
// table halves: entries 0..7 and 8..15, picked by bit 3 of h (moved to the
// sign bit, which the blend reads).
__attribute__((target("avx2"))) inline __m256 PickGradient8(__m256i h, __m256 low, __m256 high) {
  return _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, h), _mm256_permutevar8x32_ps(high, h),
                          _mm256_castsi256_ps(_mm256_slli_epi32(h, 28)));
}

// The four corner gradients of eight lanes' lattice cells blended at
// (fx, fy) with fades u, v, as Noise2 and Noise2q do, with AVX2 (the caller
// checks): each lane's four corner indices gathered in one 32-bit read of
// the table (the upper half belongs to the next cell), the gradients picked
// from registers.
__attribute__((target("avx2"))) inline __m256 BlendCorners8Avx2(const NoiseTables& t, __m256 fx0,
                                                                __m256 fy0, __m256 fx, __m256 fy,
                                                                __m256 u, __m256 v) {
  using namespace noise_detail;
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 fx1 = _mm256_sub_ps(fx, one), fy1 = _mm256_sub_ps(fy, one);
  // Lattice cells as in Noise2x4.
  const __m256i mask = _mm256_set1_epi32(255);
  const __m256i X = _mm256_and_si256(_mm256_cvttps_epi32(fx0), mask);
  const __m256i Y = _mm256_and_si256(_mm256_cvttps_epi32(fy0), mask);
  const __m256i cell = _mm256_or_si256(_mm256_slli_epi32(X, 8), Y);
  const __m256i k =
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.cornerGradients), cell, 2);
  const __m256i nibble = _mm256_set1_epi32(15);
  const __m256i h00 = _mm256_and_si256(k, nibble);
  const __m256i h10 = _mm256_and_si256(_mm256_srli_epi32(k, 4), nibble);
  const __m256i h01 = _mm256_and_si256(_mm256_srli_epi32(k, 8), nibble);
  const __m256i h11 = _mm256_and_si256(_mm256_srli_epi32(k, 12), nibble);
  const __m256 gxLo = _mm256_loadu_ps(kGradientX), gxHi = _mm256_loadu_ps(kGradientX + 8);
  const __m256 gyLo = _mm256_loadu_ps(kGradientY), gyHi = _mm256_loadu_ps(kGradientY + 8);
  const __m256 c00 = _mm256_add_ps(_mm256_mul_ps(fx, PickGradient8(h00, gxLo, gxHi)),
                                   _mm256_mul_ps(fy, PickGradient8(h00, gyLo, gyHi)));
  const __m256 c10 = _mm256_add_ps(_mm256_mul_ps(fx1, PickGradient8(h10, gxLo, gxHi)),
                                   _mm256_mul_ps(fy, PickGradient8(h10, gyLo, gyHi)));
  const __m256 c01 = _mm256_add_ps(_mm256_mul_ps(fx, PickGradient8(h01, gxLo, gxHi)),
                                   _mm256_mul_ps(fy1, PickGradient8(h01, gyLo, gyHi)));
  const __m256 c11 = _mm256_add_ps(_mm256_mul_ps(fx1, PickGradient8(h11, gxLo, gxHi)),
                                   _mm256_mul_ps(fy1, PickGradient8(h11, gyLo, gyHi)));
  const __m256 a = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), u));
  const __m256 b = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), u));
  return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), v));
}

// Noise2 of eight lanes for processors with AVX2 (the caller checks).
__attribute__((target("avx2"))) inline __m256 Noise2x8Avx2(const NoiseTables& t, __m256 x,
                                                           __m256 y) {
  const __m256 fx0 = _mm256_floor_ps(x), fy0 = _mm256_floor_ps(y);
  const __m256 fx = _mm256_sub_ps(x, fx0), fy = _mm256_sub_ps(y, fy0);
  return BlendCorners8Avx2(t, fx0, fy0, fx, fy, CubicFade8Avx2(fx), CubicFade8Avx2(fy));
}

// ((6t - 15) t + 10) t^3 of eight lanes, all in single precision as
// QuinticFade.
__attribute__((target("avx2"))) inline __m256 QuinticFade8Avx2(__m256 t) {
  const __m256 inner = _mm256_add_ps(
      _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(t, _mm256_set1_ps(6.0f)), _mm256_set1_ps(15.0f)),
                    t),
      _mm256_set1_ps(10.0f));
  return _mm256_mul_ps(inner, _mm256_mul_ps(_mm256_mul_ps(t, t), t));
}

// Noise2q of eight lanes for processors with AVX2 (the caller checks).
// Noise2q floors in double and rounds the fraction back to single
// precision; a float's floor and its fraction are floats themselves (the
// fraction of a small negative number rounds once either way), so single
// precision gives the same bits.
__attribute__((target("avx2"))) inline __m256 Noise2qx8Avx2(const NoiseTables& t, __m256 x,
                                                            __m256 y) {
  const __m256 fx0 = _mm256_floor_ps(x), fy0 = _mm256_floor_ps(y);
  const __m256 fx = _mm256_sub_ps(x, fx0), fy = _mm256_sub_ps(y, fy0);
  return BlendCorners8Avx2(t, fx0, fy0, fx, fy, QuinticFade8Avx2(fx), QuinticFade8Avx2(fy));
}

// -----------------------------------------------------------------------------
// AVX-512: eight and sixteen lanes
// -----------------------------------------------------------------------------
// Noise2 of eight or sixteen lanes in three steps: the lattice cells with
// their fractions and fades, the corner indices of each cell, and the blend
// of the four corner gradients. The corner indices come one of two ways,
// with the same values: gathered from cornerGradients (AVX-512 F and VL), or
// picked from the byte tables held in registers (VBMI as well). The picks
// take no memory access; the gather's 128 KB table lives in the second-level
// cache, so each gather waits on it, and a march's steps wait on each other.
// The masked forms of the intrinsics throughout: GCC 12 warns of the
// undefined registers the plain ones start from.

// (3 - 2t) t^2 of eight lanes: t^2 in single precision, the rest in double.
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m256 CubicFade8Avx512(__m256 t) {
  const __m256 t2 = _mm256_mul_ps(t, t);
  const __m512d r = _mm512_mul_pd(
      _mm512_sub_pd(_mm512_set1_pd(3.0), _mm512_mul_pd(_mm512_set1_pd(2.0), _mm512_maskz_cvtps_pd(0xFF, t))),
      _mm512_maskz_cvtps_pd(0xFF, t2));
  return _mm512_maskz_cvtpd_ps(0xFF, r);
}

constexpr __mmask16 kAll16 = 0xFFFF;
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m256 LowHalf16(__m512 v) {
  return _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xFF, _mm512_castps_pd(v), 0));
}
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m256 HighHalf16(__m512 v) {
  return _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xFF, _mm512_castps_pd(v), 1));
}
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512 Join16(__m256 lo, __m256 hi) {
  const __m512d low = _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), _mm256_castps_pd(lo), 0);
  return _mm512_castpd_ps(_mm512_maskz_insertf64x4(0xFF, low, _mm256_castps_pd(hi), 1));
}

__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512 CubicFade16Avx512(__m512 t) {
  return Join16(CubicFade8Avx512(LowHalf16(t)), CubicFade8Avx512(HighHalf16(t)));
}

// The lattice cells of eight lanes as in Noise2x4 (X, Y the low eight bits
// of the floored coordinates), the fractions, the fractions minus one and
// the fades.
struct NoiseCells8 {
  __m256i X, Y;
  __m256 fx, fy, fx1, fy1, u, v;
};
__attribute__((target(NUVRA_TARGET_AVX512))) inline NoiseCells8 CellsOf8(__m256 x, __m256 y) {
  const __m256 fx0 = _mm256_floor_ps(x), fy0 = _mm256_floor_ps(y);
  NoiseCells8 c;
  c.fx = _mm256_sub_ps(x, fx0);
  c.fy = _mm256_sub_ps(y, fy0);
  const __m256 one = _mm256_set1_ps(1.0f);
  c.fx1 = _mm256_sub_ps(c.fx, one);
  c.fy1 = _mm256_sub_ps(c.fy, one);
  c.u = CubicFade8Avx512(c.fx);
  c.v = CubicFade8Avx512(c.fy);
  const __m256i mask = _mm256_set1_epi32(255);
  c.X = _mm256_and_si256(_mm256_cvttps_epi32(fx0), mask);
  c.Y = _mm256_and_si256(_mm256_cvttps_epi32(fy0), mask);
  return c;
}

// The same for sixteen lanes.
struct NoiseCells16 {
  __m512i X, Y;
  __m512 fx, fy, fx1, fy1, u, v;
};
__attribute__((target(NUVRA_TARGET_AVX512))) inline NoiseCells16 CellsOf16(__m512 x, __m512 y) {
  constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  const __m512 fx0 = _mm512_maskz_roundscale_ps(kAll16, x, kFloor);
  const __m512 fy0 = _mm512_maskz_roundscale_ps(kAll16, y, kFloor);
  NoiseCells16 c;
  c.fx = _mm512_sub_ps(x, fx0);
  c.fy = _mm512_sub_ps(y, fy0);
  const __m512 one = _mm512_set1_ps(1.0f);
  c.fx1 = _mm512_sub_ps(c.fx, one);
  c.fy1 = _mm512_sub_ps(c.fy, one);
  c.u = CubicFade16Avx512(c.fx);
  c.v = CubicFade16Avx512(c.fy);
  const __m512i mask = _mm512_set1_epi32(255);
  c.X = _mm512_maskz_and_epi32(kAll16, _mm512_maskz_cvttps_epi32(kAll16, fx0), mask);
  c.Y = _mm512_maskz_and_epi32(kAll16, _mm512_maskz_cvttps_epi32(kAll16, fy0), mask);
  return c;
}

// The gradient indices of a cell's four corners, one set a lane: corner
// (X, Y), (X + 1, Y), (X, Y + 1) and (X + 1, Y + 1). Only the low four bits
// of each lane count (the picks of the blend read no more).
struct NoiseCorners8 {
  __m256i h00, h10, h01, h11;
};
struct NoiseCorners16 {
  __m512i h00, h10, h01, h11;
};

// Gathered: each lane's four indices in one 32-bit read of cornerGradients
// (the upper half belongs to the next cell).
__attribute__((target(NUVRA_TARGET_AVX512))) inline NoiseCorners8 GatheredCorners8(
    const NoiseTables& t, __m256i X, __m256i Y) {
  const __m256i cell = _mm256_or_si256(_mm256_slli_epi32(X, 8), Y);
  const __m256i k = _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.cornerGradients), cell, 2);
  return {k, _mm256_srli_epi32(k, 4), _mm256_srli_epi32(k, 8), _mm256_srli_epi32(k, 12)};
}
__attribute__((target(NUVRA_TARGET_AVX512))) inline NoiseCorners16 GatheredCorners16(
    const NoiseTables& t, __m512i X, __m512i Y) {
  const __m512i cell = _mm512_maskz_or_epi32(kAll16, _mm512_maskz_slli_epi32(kAll16, X, 8), Y);
  const __m512i k =
      _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll16, cell, t.cornerGradients, 2);
  return {k, _mm512_maskz_srli_epi32(kAll16, k, 4), _mm512_maskz_srli_epi32(kAll16, k, 8),
          _mm512_maskz_srli_epi32(kAll16, k, 12)};
}

// Picked (VBMI): a table of 256 bytes in four registers; each byte of
// `index` picks its entry (bit 7 chooses the upper two registers).
struct ByteTable256 {
  __m512i part[4];
};
__attribute__((target(NUVRA_TARGET_AVX512_VBMI))) inline ByteTable256 LoadByteTable(
    const uint8_t* t) {
  return {{_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
           _mm512_loadu_si512(t + 192)}};
}
__attribute__((target(NUVRA_TARGET_AVX512_VBMI))) inline __m512i PickBytes(const ByteTable256& t,
                                                                         __m512i index) {
  const __m512i lo = _mm512_permutex2var_epi8(t.part[0], index, t.part[1]);
  const __m512i hi = _mm512_permutex2var_epi8(t.part[2], index, t.part[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lo, hi);
}
// The cells' corners from the byte tables, with X and Y in the low byte of
// each 32-bit lane: A = permutation[X] + Y and B = nextPermutation[X] + Y
// (bytes, so modulo 256 as in the table build), then cornerPairs[A] holds
// corners (X, Y) and (X, Y + 1), cornerPairs[B] the two of X + 1. The other
// bytes of each lane pick entries that are never read.
__attribute__((target(NUVRA_TARGET_AVX512_VBMI))) inline NoiseCorners16 PickedCorners16(
    const NoiseTables& t, __m512i X, __m512i Y) {
  const __m512i a = _mm512_add_epi8(PickBytes(LoadByteTable(t.permutation), X), Y);
  const __m512i b = _mm512_add_epi8(PickBytes(LoadByteTable(t.nextPermutation), X), Y);
  const ByteTable256 pairs = LoadByteTable(t.cornerPairs);
  const __m512i pa = PickBytes(pairs, a), pb = PickBytes(pairs, b);
  return {pa, pb, _mm512_maskz_srli_epi32(kAll16, pa, 4), _mm512_maskz_srli_epi32(kAll16, pb, 4)};
}
__attribute__((target(NUVRA_TARGET_AVX512_VBMI))) inline NoiseCorners8 PickedCorners8(
    const NoiseTables& t, __m256i X, __m256i Y) {
  const __m512i zero = _mm512_setzero_si512();
  const NoiseCorners16 c = PickedCorners16(t, _mm512_maskz_inserti64x4(0xFF, zero, X, 0),
                                           _mm512_maskz_inserti64x4(0xFF, zero, Y, 0));
#define NUVRA_LOW(v) _mm512_maskz_extracti64x4_epi64(0xFF, v, 0)
  return {NUVRA_LOW(c.h00), NUVRA_LOW(c.h10), NUVRA_LOW(c.h01), NUVRA_LOW(c.h11)};
#undef NUVRA_LOW
}

// The four corner gradients of each lane's cell blended at its fractions
// with its fades, as Noise2 does; the gradients picked from registers.
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m256 BlendCorners8Avx512(
    const NoiseCells8& c, const NoiseCorners8& h) {
  using namespace noise_detail;
  const __m256 gxLo = _mm256_loadu_ps(kGradientX), gxHi = _mm256_loadu_ps(kGradientX + 8);
  const __m256 gyLo = _mm256_loadu_ps(kGradientY), gyHi = _mm256_loadu_ps(kGradientY + 8);
#define NUVRA_GX(h) _mm256_permutex2var_ps(gxLo, h, gxHi)
#define NUVRA_GY(h) _mm256_permutex2var_ps(gyLo, h, gyHi)
#define NUVRA_DOT(x, y, h) _mm256_add_ps(_mm256_mul_ps(x, NUVRA_GX(h)), _mm256_mul_ps(y, NUVRA_GY(h)))
  const __m256 c00 = NUVRA_DOT(c.fx, c.fy, h.h00), c10 = NUVRA_DOT(c.fx1, c.fy, h.h10);
  const __m256 c01 = NUVRA_DOT(c.fx, c.fy1, h.h01), c11 = NUVRA_DOT(c.fx1, c.fy1, h.h11);
#undef NUVRA_DOT
#undef NUVRA_GX
#undef NUVRA_GY
  const __m256 a = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), c.u));
  const __m256 b = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), c.u));
  return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), c.v));
}
// Sixteen lanes: the sixteen gradients of a component fill one register, so
// a pick is one permute.
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512 BlendCorners16Avx512(
    const NoiseCells16& c, const NoiseCorners16& h) {
  using namespace noise_detail;
  const __m512 gx = _mm512_loadu_ps(kGradientX), gy = _mm512_loadu_ps(kGradientY);
#define NUVRA_G(i, g) _mm512_maskz_permutexvar_ps(kAll16, i, g)
#define NUVRA_DOT(x, y, h) _mm512_add_ps(_mm512_mul_ps(x, NUVRA_G(h, gx)), _mm512_mul_ps(y, NUVRA_G(h, gy)))
  const __m512 c00 = NUVRA_DOT(c.fx, c.fy, h.h00), c10 = NUVRA_DOT(c.fx1, c.fy, h.h10);
  const __m512 c01 = NUVRA_DOT(c.fx, c.fy1, h.h01), c11 = NUVRA_DOT(c.fx1, c.fy1, h.h11);
#undef NUVRA_DOT
#undef NUVRA_G
  const __m512 a = _mm512_add_ps(c00, _mm512_mul_ps(_mm512_sub_ps(c10, c00), c.u));
  const __m512 b = _mm512_add_ps(c01, _mm512_mul_ps(_mm512_sub_ps(c11, c01), c.u));
  return _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), c.v));
}

// Noise2 of eight and sixteen lanes on processors with AVX-512 F and VL (the
// caller checks), the corners gathered; and with VBMI as well (ditto), the
// corners picked.
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m256 Noise2x8Avx512(const NoiseTables& t,
                                                                          __m256 x, __m256 y) {
  const NoiseCells8 c = CellsOf8(x, y);
  return BlendCorners8Avx512(c, GatheredCorners8(t, c.X, c.Y));
}
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512 Noise2x16Avx512(const NoiseTables& t,
                                                                           __m512 x, __m512 y) {
  const NoiseCells16 c = CellsOf16(x, y);
  return BlendCorners16Avx512(c, GatheredCorners16(t, c.X, c.Y));
}
__attribute__((target(NUVRA_TARGET_AVX512_VBMI))) inline __m256 Noise2x8Vbmi(const NoiseTables& t,
                                                                           __m256 x, __m256 y) {
  const NoiseCells8 c = CellsOf8(x, y);
  return BlendCorners8Avx512(c, PickedCorners8(t, c.X, c.Y));
}
__attribute__((target(NUVRA_TARGET_AVX512_VBMI))) inline __m512 Noise2x16Vbmi(const NoiseTables& t,
                                                                            __m512 x, __m512 y) {
  const NoiseCells16 c = CellsOf16(x, y);
  return BlendCorners16Avx512(c, PickedCorners16(t, c.X, c.Y));
}

#endif  // __SSE4_1__
