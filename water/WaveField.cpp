// The wave field: tables, octave weights, octave batches and the surface gap.
// The vector paths sit together in this file: the AVX2 and AVX-512 lane groups,
// the SSE4.1/AVX2/AVX-512 batch evaluations and the gap evaluations built on
// them. Each wide path carries its own target attribute and is chosen at run
// time from the processor's features; every path gives the same values.
#include "water/WaveField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/NoiseTables.h"
#include "imaging/ProcessorFeatures.h"
#include "settings/ParamBlock.h"
#include "water/Scene.h"

// -----------------------------------------------------------------------------
// Erfc
// -----------------------------------------------------------------------------

float Erfc(double x) { return ErfcWithExp(x, std::exp(-x * x)); }

float ErfcWithExp(double x, double expMinusXSquared) {
  double e = 2.0 * expMinusXSquared;
  double root = std::sqrt(1.52 * x * x + 4.0);
  if (x > 0) return float(e / (root + 2.319 * x));
  return float(2.0 - e / (root - 2.319 * x));
}

// -----------------------------------------------------------------------------
// Octave value
// -----------------------------------------------------------------------------

double OctaveShape(double x, double y, float c) { return CrossedCrests(x, y, c); }

// -----------------------------------------------------------------------------
// Octave weights
// -----------------------------------------------------------------------------

namespace {

// What PixelOctaveWeights derives from a footprint (the five weights and the
// slope figures), from one holder of them to another: the context, a saved
// cache or a memo entry, which name the fields alike.
template <typename From, typename To>
void CopyWeightFigures(const From& from, To& to) {
  for (int k = 0; k < 5; ++k) to.octaveWeight[k] = from.octaveWeight[k];
  for (int i = 0; i < 2; ++i) {
    to.filteredSlopeVariance[i] = from.filteredSlopeVariance[i];
    to.slopeVarianceRaw[i] = from.slopeVarianceRaw[i];
    to.slopeSigma[i] = from.slopeSigma[i];
  }
}

}  // namespace

OctaveWeightCache SaveOctaveWeights(const RenderContext& ctx) {
  OctaveWeightCache c;
  c.lodSeed = ctx.lodSeed;
  c.lodFootprint = ctx.lodFootprint;
  CopyWeightFigures(ctx, c);
  c.maxMarch = ctx.maxMarch;
  return c;
}

void RestoreOctaveWeights(RenderContext& ctx, const OctaveWeightCache& c) {
  ctx.lodSeed = c.lodSeed;
  ctx.lodFootprint = c.lodFootprint;
  CopyWeightFigures(c, ctx);
  ctx.maxMarch = c.maxMarch;
}

double OctaveLodWeight(double cycles) { return Erfc((cycles - 1.25) * 0.5) * 0.5 * 0.8 + 0.2; }

double PixelOctaveWeights(Vec2d pixelPoint, const Vec3d& eye, const Vec3d& ray,
                          RenderContext& ctx, uint32_t seed) {
  Vec3d below = CameraRay(pixelPoint.u, pixelPoint.v + ctx.pixelSize, ctx);
  double z1 = eye.z - (eye.y / ray.y) * ray.z;
  double z2 = eye.z - (eye.y / below.y) * below.z;
  double footprint = std::fabs(z2 - z1);
  ctx.lodFootprint = footprint;
  ctx.lodSeed = seed;

  uint64_t bits;
  std::memcpy(&bits, &footprint, sizeof bits);
  OctaveWeightMemo::Entry& memo =
      ctx.octaveWeightMemo.entry[(bits * 0x9E3779B97F4A7C15ull) >> 59];
  static_assert(OctaveWeightMemo::kEntries == 32, "the slot is the hash's top five bits");
  if (memo.filled && memo.footprintBits == bits) {
    CopyWeightFigures(memo, ctx);
    return footprint;
  }

  // Octave frequencies along the mean plane: 0.16 x 2.47^k.
  static const double kFrequency[5] = {0.16 * std::pow(2.47, 0), 0.16 * std::pow(2.47, 1),
                                       0.16 * std::pow(2.47, 2), 0.16 * std::pow(2.47, 3),
                                       0.16 * std::pow(2.47, 4)};
  double varX = 0, varZ = 0;
  for (int k = 0; k < 5; ++k) {
    double w = OctaveLodWeight(kFrequency[k] * footprint);
    ctx.octaveWeight[k] = w;
    varX += ctx.octaveSlopeVariance[k][0] * (1 - w) * (1 - w);
    varZ += ctx.octaveSlopeVariance[k][1] * (1 - w) * (1 - w);
  }
  ctx.filteredSlopeVariance[0] = std::max(varX, 0.04);
  ctx.filteredSlopeVariance[1] = std::max(varZ, 0.04);
  ctx.slopeVarianceRaw[0] = std::max(varX, 1e-8);
  ctx.slopeVarianceRaw[1] = std::max(varZ, 1e-8);
  ctx.slopeSigma[0] = std::sqrt(ctx.slopeVarianceRaw[0]);
  ctx.slopeSigma[1] = std::sqrt(ctx.slopeVarianceRaw[1]);
  memo.footprintBits = bits;
  memo.filled = true;
  CopyWeightFigures(ctx, memo);
  return footprint;
}

// -----------------------------------------------------------------------------
// Wave tables
// -----------------------------------------------------------------------------

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr int kShapeSamples = 40;
constexpr int kSlopeSamples = 100;
}  // namespace

void PrepareOctaveNormalisation(RenderContext& ctx) {
  for (int k = 0; k < 5; ++k) {
    float c = float(ctx.octaveSharpness[k]);
    double lo = 0, hi = 0, sum = 0;
    for (int i = 0; i < kShapeSamples; ++i) {
      for (int j = 0; j < kShapeSamples; ++j) {
        double s = OctaveShape(kTwoPi * i / kShapeSamples, kTwoPi * j / kShapeSamples, c);
        if ((i == 0 && j == 0) || s < lo) lo = s;
        if ((i == 0 && j == 0) || s > hi) hi = s;
        sum += s;
      }
    }
    double mean = sum / (kShapeSamples * kShapeSamples);
    ctx.octaveScale[k] = 0.25 / (hi - lo);
    ctx.octaveOffset[k] = -ctx.octaveScale[k] * mean;
  }
}

void PrepareCrestMean(RenderContext& ctx) {
  double sum = 0;
  for (int i = 0; i < kShapeSamples; ++i) sum += RingProfile(float(kTwoPi * i / kShapeSamples));
  ctx.crestMean = float(-(1.0 / kShapeSamples) * sum);
}

void PrepareSlopeStatistics(RenderContext& ctx) {
  constexpr double kStep = 0.001;
  const float* r = ctx.noise->randomTable;
  float keptRingHeight = ctx.ringHeight;
  ctx.ringHeight = 0;
  double gx[kSlopeSamples], gz[kSlopeSamples];
  for (int k = 0; k < 5; ++k) {
    for (int o = 0; o < 5; ++o) ctx.octaveWeight[o] = o == k ? 1.0 : 0.0;
    double meanX = 0, meanZ = 0;
    for (int i = 0; i < kSlopeSamples; ++i) {
      double X = float(r[200 * k + 2 * i] * 37.23);
      double Z = float(r[200 * k + 2 * i + 1] * 23.45);
      double g = SurfaceGap({X, 0, Z}, ctx);
      gx[i] = (SurfaceGap({X + kStep, 0, Z}, ctx) - g) / kStep;
      gz[i] = (SurfaceGap({X, 0, Z + kStep}, ctx) - g) / kStep;
      meanX += gx[i];
      meanZ += gz[i];
    }
    meanX *= 0.01;
    meanZ *= 0.01;
    double varX = 0, varZ = 0;
    for (int i = 0; i < kSlopeSamples; ++i) {
      varX += (gx[i] - meanX) * (gx[i] - meanX);
      varZ += (gz[i] - meanZ) * (gz[i] - meanZ);
    }
    ctx.octaveSlopeVariance[k][0] = varX * 0.01;
    ctx.octaveSlopeVariance[k][1] = varZ * 0.01;
  }
  // The octave weights kept for footprints were made with the statistics
  // before these.
  for (OctaveWeightMemo::Entry& e : ctx.octaveWeightMemo.entry) e.filled = false;
  ctx.ringHeight = keptRingHeight;
}

void PrepareWaveTables(RenderContext& ctx) {
  PrepareOctaveNormalisation(ctx);
  PrepareOctaveLanes(ctx);
  PrepareCrestMean(ctx);
  PrepareSlopeStatistics(ctx);
  PrepareEyeGap(ctx);
}

// -----------------------------------------------------------------------------
// Octave groups: four or eight lanes at once (AVX2, AVX-512)
// -----------------------------------------------------------------------------
// Four lattice points of the wave octaves at once on processors with AVX2:
// lane for lane the value OctaveValue gives.

#if defined(__SSE4_1__)
#include <immintrin.h>

#include "imaging/NoiseBatch.h"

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

// OctaveValue of eight lanes with AVX2: the lattice points (u, v) as two
// groups of four doubles, the single-precision steps (noise, crest roots)
// eight lanes wide. c holds the eight lanes' crest rounding, scale and offset
// their octaves' constants (four lanes each).
struct OctaveGroup8 {
  __m256d lo, hi;
};
__attribute__((target("avx2"))) inline __m256 ToFloat8(__m256d lo, __m256d hi) {
  return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}
__attribute__((target("avx2"))) inline OctaveGroup8 OctaveGroup8Avx2(
    const NoiseTables& noise, __m256d u0, __m256d u1, __m256d v0, __m256d v1, __m256 c,
    const double* scale, const double* offset) {
  const __m256 n = Noise2x8Avx2(noise, ToFloat8(u0, u1), ToFloat8(v0, v1));
  // The warp moves both coordinates of a point by its noise value.
  const __m256d n0 = _mm256_cvtps_pd(_mm256_castps256_ps128(n));
  const __m256d n1 = _mm256_cvtps_pd(_mm256_extractf128_ps(n, 1));
  const __m256 g1 = ToFloat8(CrestProfile4(_mm256_add_pd(u0, n0)), CrestProfile4(_mm256_add_pd(u1, n1)));
  const __m256 g2 = ToFloat8(CrestProfile4(_mm256_add_pd(v0, n0)), CrestProfile4(_mm256_add_pd(v1, n1)));
  const __m256 r1 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(g1, g1), c));
  const __m256 r2 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(g2, g2), c));
  const __m256 p = _mm256_mul_ps(r1, r2);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d m0 = _mm256_sub_pd(one, _mm256_cvtps_pd(_mm256_castps256_ps128(p)));
  const __m256d m1 = _mm256_sub_pd(one, _mm256_cvtps_pd(_mm256_extractf128_ps(p, 1)));
  return {_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(m0, m0), _mm256_loadu_pd(scale)),
                        _mm256_loadu_pd(offset)),
          _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(m1, m1), _mm256_loadu_pd(scale + 4)),
                        _mm256_loadu_pd(offset + 4))};
}

// The same for eight lanes on processors with AVX-512 (F and VL).
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512d CrestProfile8(__m512d t) {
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

// OctaveGroupAvx512 after its noise: n is the noise of the lanes' points.
// The noise is the caller's, so that each kind of AVX-512 processor takes
// its own (NoiseBatch.h).
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512d OctaveGroupOfNoise(
    __m256 n, __m512d u, __m512d v, __m256 c, __m512d scale, __m512d offset) {
  const __m512d nd = _mm512_maskz_cvtps_pd(0xFF, n);
  const __m256 g1 = _mm512_maskz_cvtpd_ps(0xFF, CrestProfile8(_mm512_add_pd(u, nd)));
  const __m256 g2 = _mm512_maskz_cvtpd_ps(0xFF, CrestProfile8(_mm512_add_pd(v, nd)));
  const __m256 r1 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(g1, g1), c));
  const __m256 r2 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(g2, g2), c));
  const __m512d m = _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_maskz_cvtps_pd(0xFF, _mm256_mul_ps(r1, r2)));
  return _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(m, m), scale), offset);
}

__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512d OctaveGroupAvx512(
    const NoiseTables& noise, __m512d u, __m512d v, __m256 c, __m512d scale, __m512d offset) {
  const __m256 n = Noise2x8Avx512(noise, _mm512_maskz_cvtpd_ps(0xFF, u), _mm512_maskz_cvtpd_ps(0xFF, v));
  return OctaveGroupOfNoise(n, u, v, c, scale, offset);
}

// OctaveGroupAvx512 of sixteen lanes: the lattice points as two groups of
// eight doubles (lanes 0-7, 8-15), the single-precision steps sixteen lanes
// wide; c holds the lanes' crest rounding, scale and offset their octaves'
// constants for each group.
struct OctaveGroup16 {
  __m512d lo, hi;
};
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512 ToFloat16(__m512d lo, __m512d hi) {
  return Join16(_mm512_maskz_cvtpd_ps(0xFF, lo), _mm512_maskz_cvtpd_ps(0xFF, hi));
}
// The same after the noise n of the sixteen lanes.
__attribute__((target(NUVRA_TARGET_AVX512))) inline OctaveGroup16 OctaveGroup16OfNoise(
    __m512 n, __m512d u0, __m512d u1, __m512d v0, __m512d v1, __m512 c, __m512d scale0,
    __m512d scale1, __m512d offset0, __m512d offset1) {
  // The warp moves both coordinates of a point by its noise value.
  const __m512d n0 = _mm512_maskz_cvtps_pd(0xFF, LowHalf16(n));
  const __m512d n1 = _mm512_maskz_cvtps_pd(0xFF, HighHalf16(n));
  const __m512 g1 = ToFloat16(CrestProfile8(_mm512_add_pd(u0, n0)), CrestProfile8(_mm512_add_pd(u1, n1)));
  const __m512 g2 = ToFloat16(CrestProfile8(_mm512_add_pd(v0, n0)), CrestProfile8(_mm512_add_pd(v1, n1)));
  const __m512 r1 = _mm512_maskz_sqrt_ps(kAll16, _mm512_add_ps(_mm512_mul_ps(g1, g1), c));
  const __m512 r2 = _mm512_maskz_sqrt_ps(kAll16, _mm512_add_ps(_mm512_mul_ps(g2, g2), c));
  const __m512 p = _mm512_mul_ps(r1, r2);
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d m0 = _mm512_sub_pd(one, _mm512_maskz_cvtps_pd(0xFF, LowHalf16(p)));
  const __m512d m1 = _mm512_sub_pd(one, _mm512_maskz_cvtps_pd(0xFF, HighHalf16(p)));
  return {_mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(m0, m0), scale0), offset0),
          _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(m1, m1), scale1), offset1)};
}

#endif  // __SSE4_1__

// -----------------------------------------------------------------------------
// Octave batches and the choice of vector path
// -----------------------------------------------------------------------------

OctaveBatch& OctaveBatch::operator=(const OctaveBatch& other) {
  for (int i = 0; i < kMaxOctaveBatch; ++i) {
    u[i] = other.u[i];
    v[i] = other.v[i];
    ownScale[i] = other.ownScale[i];
    ownOffset[i] = other.ownOffset[i];
    ownCrest[i] = other.ownCrest[i];
  }
  const bool own = other.scale == other.ownScale;
  scale = own ? ownScale : other.scale;
  offset = own ? ownOffset : other.offset;
  crest = own ? ownCrest : other.crest;
  count = other.count;
  return *this;
}

void PrepareOctaveLanes(RenderContext& ctx) {
  for (int i = 0; i < 24; ++i) {
    const int k = i < 20 ? (i % 10) / 2 : 4;
    ctx.laneScale[i] = ctx.octaveScale[k];
    ctx.laneOffset[i] = ctx.octaveOffset[k];
    ctx.laneCrest[i] = float(ctx.octaveSharpness[k]);
  }
}

#if defined(__SSE4_1__)
namespace {

// CrestProfile of two lanes.
inline __m128d CrestProfile2(__m128d t) {
  const __m128d a = _mm_add_pd(_mm_div_pd(t, _mm_set1_pd(6.283185307179586)), _mm_set1_pd(0.5));
  const __m128d f = _mm_sub_pd(_mm_sub_pd(a, _mm_floor_pd(a)), _mm_set1_pd(0.5));
  const __m128d absF = _mm_andnot_pd(_mm_set1_pd(-0.0), f);
  return _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(8.0), f),
                    _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(16.0), f), absF));
}

inline __m128 ToFloat4(__m128d lo, __m128d hi) {
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// Pads the points to a multiple of four (lane tables run on past the last
// gap lane; a batch's own constants are padded here).
inline void PadBatch(OctaveBatch& b) {
  const bool own = b.scale == b.ownScale;
  while (b.count & 3) {
    b.u[b.count] = b.v[b.count] = 0.0;
    if (own) {
      b.ownScale[b.count] = b.ownOffset[b.count] = 0.0;
      b.ownCrest[b.count] = 0.0f;
    }
    ++b.count;
  }
}

}  // namespace

void EvaluateOctavesSse41(OctaveBatch& b, const RenderContext& ctx, double* out) {
  PadBatch(b);
  const NoiseTables& noise = *ctx.noise;
  for (int i = 0; i < b.count; i += 4) {
    const __m128d u01 = _mm_load_pd(b.u + i), u23 = _mm_load_pd(b.u + i + 2);
    const __m128d v01 = _mm_load_pd(b.v + i), v23 = _mm_load_pd(b.v + i + 2);
    const __m128 n = Noise2x4(noise, ToFloat4(u01, u23), ToFloat4(v01, v23));
    // The warp moves both coordinates of a point by its noise value.
    const __m128d n01 = _mm_cvtps_pd(n), n23 = _mm_cvtps_pd(_mm_movehl_ps(n, n));
    const __m128 g1 = ToFloat4(CrestProfile2(_mm_add_pd(u01, n01)),
                               CrestProfile2(_mm_add_pd(u23, n23)));
    const __m128 g2 = ToFloat4(CrestProfile2(_mm_add_pd(v01, n01)),
                               CrestProfile2(_mm_add_pd(v23, n23)));
    const __m128 c = _mm_loadu_ps(b.crest + i);
    const __m128 r1 = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(g1, g1), c));
    const __m128 r2 = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(g2, g2), c));
    const __m128 p = _mm_mul_ps(r1, r2);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d m01 = _mm_sub_pd(one, _mm_cvtps_pd(p));
    const __m128d m23 = _mm_sub_pd(one, _mm_cvtps_pd(_mm_movehl_ps(p, p)));
    _mm_storeu_pd(out + i, _mm_add_pd(_mm_mul_pd(_mm_mul_pd(m01, m01), _mm_loadu_pd(b.scale + i)),
                                      _mm_loadu_pd(b.offset + i)));
    _mm_storeu_pd(out + i + 2,
                  _mm_add_pd(_mm_mul_pd(_mm_mul_pd(m23, m23), _mm_loadu_pd(b.scale + i + 2)),
                             _mm_loadu_pd(b.offset + i + 2)));
  }
}

__attribute__((target("avx2"))) void EvaluateOctavesAvx2(OctaveBatch& b, const RenderContext& ctx,
                                                         double* out) {
  PadBatch(b);
  const NoiseTables& noise = *ctx.noise;
  for (int i = 0; i < b.count; i += 4) {
    _mm256_storeu_pd(out + i, OctaveGroupAvx2(noise, _mm256_loadu_pd(b.u + i),
                                              _mm256_loadu_pd(b.v + i), _mm_loadu_ps(b.crest + i),
                                              _mm256_loadu_pd(b.scale + i),
                                              _mm256_loadu_pd(b.offset + i)));
  }
}

__attribute__((target(NUVRA_TARGET_AVX512))) void EvaluateOctavesAvx512(
    OctaveBatch& b, const RenderContext& ctx, double* out) {
  PadBatch(b);
  const NoiseTables& noise = *ctx.noise;
  int i = 0;
  for (; b.count - i > 4; i += 8) {
    // Lanes past the batch (up to three) read the padding and the arrays'
    // next entries; their values are not used.
    _mm512_storeu_pd(out + i, OctaveGroupAvx512(noise, _mm512_loadu_pd(b.u + i),
                                                _mm512_loadu_pd(b.v + i), _mm256_loadu_ps(b.crest + i),
                                                _mm512_loadu_pd(b.scale + i),
                                                _mm512_loadu_pd(b.offset + i)));
  }
  for (; i < b.count; i += 4) {
    _mm256_storeu_pd(out + i, OctaveGroupAvx2(noise, _mm256_loadu_pd(b.u + i),
                                              _mm256_loadu_pd(b.v + i), _mm_loadu_ps(b.crest + i),
                                              _mm256_loadu_pd(b.scale + i),
                                              _mm256_loadu_pd(b.offset + i)));
  }
}

bool OctaveBatchUsesAvx512() { return Processor().avx512; }

bool OctaveBatchUsesAvx2() { return Processor().avx2; }

void EvaluateOctaves(OctaveBatch& b, const RenderContext& ctx, double* out) {
  if (OctaveBatchUsesAvx512())
    EvaluateOctavesAvx512(b, ctx, out);
  else if (OctaveBatchUsesAvx2())
    EvaluateOctavesAvx2(b, ctx, out);
  else
    EvaluateOctavesSse41(b, ctx, out);
}

#else

void EvaluateOctaves(OctaveBatch& b, const RenderContext& ctx, double* out) {
  for (int i = 0; i < b.count; ++i) {
    Vec2d q{b.u[i], b.v[i]};
    // OctaveValue reads scale and offset by octave; the batch carries them.
    float n = WaveNoise(*ctx.noise, float(q.u), float(q.v));
    q.u += n;
    q.v += n;
    out[i] = CrossedCrests(q.u, q.v, b.crest[i]) * b.scale[i] + b.offset[i];
  }
}

#endif

// -----------------------------------------------------------------------------
// Ring ripples
// -----------------------------------------------------------------------------

double RingRipples(const Vec3d& P, const RenderContext& ctx) {
  if (ctx.rippleScale <= 0) return 0;
  constexpr double kInvTwoPi = 1.0 / 6.283185307179586;
  double sum = 0;
  for (int i = 0; i < 9; ++i) {
    double dx = (P.x - (ctx.rippleCentre[0] + ctx.rippleOffsets.x[i])) * ctx.invRippleScale;
    double dz = (P.z - (ctx.rippleOffsets.z[i] + ctx.rippleCentre[2])) * ctx.invRippleScale;
    double d2 = dx * dx + dz * dz;
    if (d2 < 1) {
      float d = std::sqrt(float(d2));
      double edge = (1.0f - d) * 0.7;
      float fade = float(edge * edge);
      float t = float((d * 3.1415927f) * kInvTwoPi * ctx.rippleFrequency);
      sum += (RingProfile(t) + ctx.crestMean) * (fade * 0.8) * ctx.ringHeight;
    }
  }
  return sum;
}

// -----------------------------------------------------------------------------
// Surface gap
// -----------------------------------------------------------------------------

namespace {

// The two lattices of a point before an octave's seed shift and scale, and
// that octave's frequency.
struct Lattices {
  Vec2d a, b;
  double freq;
};

inline Lattices StartLattices(const Vec3d& P) { return {{P.x * 0.75, P.z}, {P.x * 0.73, P.z}, 0.16}; }

// The ring term as the gap adds it (single precision); without rings no call.
inline float RingTerm(const Vec3d& P, const RenderContext& ctx) {
  return ctx.rippleScale <= 0 ? 0.0f : float(RingRipples(P, ctx));
}

inline double SeedShift(const RenderContext& ctx) { return ctx.params->randomSeed * 0.17 * 0.8; }

// Adds the two lattice points of octaves First..Last-1 to the batch (octave
// k's points at 2 (k - First) and the one after), stepping the frequency and
// turning and scaling the two lattices for each next octave so that their
// crests never line up.
// The batch takes the octaves' constants from the context's lanes.
template <int First, int Last>
inline void AddOctaves(Lattices& l, OctaveBatch& batch, const RenderContext& ctx) {
  const double s = SeedShift(ctx);
  for (int k = First; k < Last; ++k) {
    batch.AddLane((l.a.u + s) * l.freq, (l.a.v + s) * l.freq);
    batch.AddLane((l.b.u - s) * l.freq, (l.b.v - s) * l.freq);
    l.freq *= 1.9;
    const double nax = 1.6 * l.a.u - 1.2 * l.a.v, nay = 1.6 * l.a.v + 1.2 * l.a.u;
    const double nbx = 1.35 * l.b.v - 1.45 * l.b.u, nby = -1.35 * l.b.u - 1.45 * l.b.v;
    l.a = {nax, nay};
    l.b = {nbx, nby};
  }
}

// Sums the octave values w (two per octave, from octave First on) with the
// amplitude stepping by octaveGain.
template <int First, int Last>
inline void SumOctaves(const double* w, double& amp, double& total, const RenderContext& ctx,
                       const double* weight) {
  for (int k = First; k < Last; ++k) {
    total += (w[2 * (k - First)] + w[2 * (k - First) + 1]) * amp * weight[k];
    amp *= ctx.octaveGain;
  }
}

#if defined(__SSE4_1__)
// Gap evaluations with AVX2 or AVX-512: the two lattices of a point in the
// two lanes (a, b) of one register, turned together (each lane's products
// and sums are those of the scalar steps, x - y formed as x + (-y)), and the
// octave values of four or eight lanes at a time, the lattice points going to
// them in registers. Points: 1 or 2, each with Octaves octaves; the lanes are
// in the order of the context's lane tables.
template <int Octaves, int Points>
struct GapLanes {
  static constexpr int kLanes = 2 * Octaves * Points;
  // Where lane i's octave constants sit in the context's lane tables (laid
  // out for five octaves a point; with four, groups never span two points).
  static constexpr int Table(int i) { return Octaves == 5 ? i : i % (2 * Octaves); }
  __m128d u[kLanes / 2 + 3], v[kLanes / 2 + 3];  // lane pairs (a, b), padded with zeros
  float ring[Points];
  Vec2d a[Points], b[Points];  // each point's lattices after its octaves
  double freq;
};

template <int Octaves, int Points>
__attribute__((target("avx2"))) inline void BuildGapLanes(const Vec3d* P, const RenderContext& ctx,
                                                          GapLanes<Octaves, Points>& g) {
  const double s = SeedShift(ctx);
  const __m128d shift = _mm_set_pd(-s, s);
  const __m128d c1 = _mm_set_pd(-1.45, 1.6), c2 = _mm_set_pd(1.35, -1.2);
  const __m128d c3 = _mm_set_pd(-1.35, 1.2);
  for (int p = 0; p < Points; ++p) g.ring[p] = RingTerm(P[p], ctx);
  // Two points at a time in four lanes (the pair of each point side by side,
  // each lane the steps of the pair's), then a last one on its own.
  int first = 0;
  for (; first + 1 < Points; first += 2) {
    const Vec3d& p0 = P[first];
    const Vec3d& p1 = P[first + 1];
    const __m256d shift2 = _mm256_set_m128d(shift, shift);
    const __m256d d1 = _mm256_set_m128d(c1, c1), d2 = _mm256_set_m128d(c2, c2);
    const __m256d d3 = _mm256_set_m128d(c3, c3);
    __m256d x = _mm256_set_pd(p1.x * 0.73, p1.x * 0.75, p0.x * 0.73, p0.x * 0.75);
    __m256d y = _mm256_set_pd(p1.z, p1.z, p0.z, p0.z);
    double freq = 0.16;
    for (int k = 0; k < Octaves; ++k) {
      const __m256d f = _mm256_set1_pd(freq);
      const __m256d u = _mm256_mul_pd(_mm256_add_pd(x, shift2), f);
      const __m256d v = _mm256_mul_pd(_mm256_add_pd(y, shift2), f);
      g.u[Octaves * first + k] = _mm256_castpd256_pd128(u);
      g.u[Octaves * (first + 1) + k] = _mm256_extractf128_pd(u, 1);
      g.v[Octaves * first + k] = _mm256_castpd256_pd128(v);
      g.v[Octaves * (first + 1) + k] = _mm256_extractf128_pd(v, 1);
      freq *= 1.9;
      const __m256d nx = _mm256_add_pd(_mm256_mul_pd(d1, x), _mm256_mul_pd(d2, y));
      const __m256d ny = _mm256_add_pd(_mm256_mul_pd(d1, y), _mm256_mul_pd(d3, x));
      x = nx;
      y = ny;
    }
    alignas(32) double xs[4], ys[4];
    _mm256_store_pd(xs, x);
    _mm256_store_pd(ys, y);
    g.a[first] = {xs[0], ys[0]};
    g.b[first] = {xs[1], ys[1]};
    g.a[first + 1] = {xs[2], ys[2]};
    g.b[first + 1] = {xs[3], ys[3]};
    g.freq = freq;
  }
  for (int p = first; p < Points; ++p) {
    __m128d x = _mm_set_pd(P[p].x * 0.73, P[p].x * 0.75), y = _mm_set1_pd(P[p].z);
    double freq = 0.16;
    for (int k = 0; k < Octaves; ++k) {
      const __m128d f = _mm_set1_pd(freq);
      g.u[Octaves * p + k] = _mm_mul_pd(_mm_add_pd(x, shift), f);
      g.v[Octaves * p + k] = _mm_mul_pd(_mm_add_pd(y, shift), f);
      freq *= 1.9;
      const __m128d nx = _mm_add_pd(_mm_mul_pd(c1, x), _mm_mul_pd(c2, y));
      const __m128d ny = _mm_add_pd(_mm_mul_pd(c1, y), _mm_mul_pd(c3, x));
      x = nx;
      y = ny;
    }
    g.a[p] = {_mm_cvtsd_f64(x), _mm_cvtsd_f64(y)};
    g.b[p] = {_mm_cvtsd_f64(_mm_unpackhi_pd(x, x)), _mm_cvtsd_f64(_mm_unpackhi_pd(y, y))};
    g.freq = freq;
  }
  for (int i = g.kLanes / 2; i < g.kLanes / 2 + 3; ++i) g.u[i] = g.v[i] = _mm_setzero_pd();
}

// Lanes i to i + 3 of lane pairs.
__attribute__((target("avx2"))) inline __m256d FourLanes(const __m128d* x, int i) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(x[i / 2]), x[i / 2 + 1], 1);
}

// The octave values w of `lanes` lattice points (lane pairs u, v, padded with
// zeros to a whole group), from lane `first` on; the constants of lane i are
// at table entry i, or at i % tableMod when tableMod is not 0.
__attribute__((target("avx2"))) inline void EvaluateLanesAvx2(const __m128d* u, const __m128d* v,
                                                              int lanes, int tableMod,
                                                              const RenderContext& ctx, double* w,
                                                              int first = 0) {
  const NoiseTables& noise = *ctx.noise;
  // Eight lanes at a time while more than four are left (the padding's
  // lanes are evaluated and not used), then four.
  for (; lanes - first > 4; first += 8) {
    const int t = tableMod ? first % tableMod : first;
    const OctaveGroup8 r = OctaveGroup8Avx2(noise, FourLanes(u, first), FourLanes(u, first + 4),
                                            FourLanes(v, first), FourLanes(v, first + 4),
                                            _mm256_loadu_ps(ctx.laneCrest + t), ctx.laneScale + t,
                                            ctx.laneOffset + t);
    _mm256_storeu_pd(w + first, r.lo);
    _mm256_storeu_pd(w + first + 4, r.hi);
  }
  for (int i = first; i < lanes; i += 4) {
    const __m256d uu = _mm256_insertf128_pd(_mm256_castpd128_pd256(u[i / 2]), u[i / 2 + 1], 1);
    const __m256d vv = _mm256_insertf128_pd(_mm256_castpd128_pd256(v[i / 2]), v[i / 2 + 1], 1);
    const int t = tableMod ? i % tableMod : i;
    _mm256_storeu_pd(w + i, OctaveGroupAvx2(noise, uu, vv, _mm_loadu_ps(ctx.laneCrest + t),
                                            _mm256_loadu_pd(ctx.laneScale + t),
                                            _mm256_loadu_pd(ctx.laneOffset + t)));
  }
}

// Lanes 2 at to 2 at + 7 of lane pairs.
__attribute__((target(NUVRA_TARGET_AVX512))) inline __m512d EightLanes(const __m128d* x,
                                                                           int at) {
  const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(x[at]), x[at + 1], 1);
  const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(x[at + 2]), x[at + 3], 1);
  return _mm512_maskz_insertf64x4(0xFF, _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), lo, 0),
                                  hi, 1);
}

template <int Octaves, int Points>
inline void FinishGaps(const Vec3d* P, const GapLanes<Octaves, Points>& g, const double* w,
                       const RenderContext& ctx, const double* const* weights, double* gaps,
                       CoarseGapState* kept) {
  for (int p = 0; p < Points; ++p) {
    double amp = ctx.waveAmplitude, total = 0;
    SumOctaves<0, Octaves>(w + 2 * Octaves * p, amp, total, ctx, weights[p]);
    gaps[p] = P[p].y - (g.ring[p] + total);
    if (kept) kept[p] = {g.a[p], g.b[p], amp, g.freq, total, g.ring[p]};
  }
}

// With five octaves a point's lanes follow the tables from entry 0; with four
// they repeat every eight entries.
constexpr int TableMod(int octaves) { return octaves == 5 ? 0 : 2 * octaves; }

template <int Octaves, int Points>
__attribute__((target("avx2"))) void GapsAvx2(const Vec3d* P, const RenderContext& ctx,
                                              const double* const* weights, double* gaps,
                                              CoarseGapState* kept) {
  GapLanes<Octaves, Points> g;
  BuildGapLanes(P, ctx, g);
  double w[g.kLanes + 8];
  EvaluateLanesAvx2(g.u, g.v, g.kLanes, TableMod(Octaves), ctx, w);
  FinishGaps(P, g, w, ctx, weights, gaps, kept);
}

// The three gaps of a surface normal at P in one evaluation: the two points
// eps along X and Z (five octaves each) and the fifth octave of P's coarse
// state. Lanes 20 and 21 take octave 4's constants (table entries 20 to 23).
// The lanes of the three gaps are set up and finished alike on both ways;
// only the octave evaluation between differs. Each way has its own target:
// the AVX2 one must not take AVX-512 registers from its attribute.
struct NormalLanes {
  Vec3d sides[2];
  GapLanes<5, 2> g;
};

__attribute__((target("avx2"))) inline void BuildNormalLanes(const Vec3d& P, double eps,
                                                             const CoarseGapState& coarse,
                                                             const RenderContext& ctx,
                                                             NormalLanes& n) {
  n.sides[0] = {P.x + eps, P.y, P.z};
  n.sides[1] = {P.x, P.y, P.z + eps};
  GapLanes<5, 2>& g = n.g;
  BuildGapLanes(n.sides, ctx, g);
  const double s = SeedShift(ctx);
  const __m128d shift = _mm_set_pd(-s, s), f = _mm_set1_pd(coarse.freq);
  g.u[10] = _mm_mul_pd(_mm_add_pd(_mm_set_pd(coarse.b.u, coarse.a.u), shift), f);
  g.v[10] = _mm_mul_pd(_mm_add_pd(_mm_set_pd(coarse.b.v, coarse.a.v), shift), f);
}

inline void FinishNormalLanes(const Vec3d& P, const CoarseGapState& coarse, const NormalLanes& n,
                              const double* w, const RenderContext& ctx, const double* weights,
                              double& g0, double& gapX, double& gapZ) {
  const double* both[2] = {weights, weights};
  double gaps[2];
  FinishGaps(n.sides, n.g, w, ctx, both, gaps, nullptr);
  gapX = gaps[0];
  gapZ = gaps[1];
  double amp = coarse.amp, total = coarse.total;
  SumOctaves<4, 5>(w + 20, amp, total, ctx, weights);
  g0 = P.y - (coarse.ring + total);
}

__attribute__((target("avx2"))) void NormalGapsAvx2(const Vec3d& P, double eps,
                                                    const CoarseGapState& coarse,
                                                    const RenderContext& ctx,
                                                    const double* weights, double& g0,
                                                    double& gapX, double& gapZ) {
  NormalLanes n;
  BuildNormalLanes(P, eps, coarse, ctx, n);
  double w[24 + 8];
  EvaluateLanesAvx2(n.g.u, n.g.v, 22, 0, ctx, w);
  FinishNormalLanes(P, coarse, n, w, ctx, weights, g0, gapX, gapZ);
}

// The AVX-512 ways: corners gathered, and picked on processors with VBMI.
namespace gathered {
#define NUVRA_LANES_TARGET NUVRA_TARGET_AVX512
#define NUVRA_NOISE8 Noise2x8Avx512
#define NUVRA_NOISE16 Noise2x16Avx512
#include "water/WaveFieldLanes.inc"
}  // namespace gathered
namespace picked {
#define NUVRA_LANES_TARGET NUVRA_TARGET_AVX512_VBMI
#define NUVRA_NOISE8 Noise2x8Vbmi
#define NUVRA_NOISE16 Noise2x16Vbmi
#include "water/WaveFieldLanes.inc"
}  // namespace picked

#endif

GapWay ChooseGapWay() {
#if defined(__SSE4_1__)
  if (Processor().avx512vbmi) return GapWay::kAvx512Vbmi;
  if (Processor().avx512) return GapWay::kAvx512;
  if (Processor().avx2) return GapWay::kAvx2;
#endif
  return GapWay::kBatches;
}

const GapWay kBestGapWay = ChooseGapWay();

// Points gaps of Octaves octaves, point p with the octave weights weights[p];
// kept (one state per point) may be null.
template <int Octaves, int Points>
void Gaps(GapWay way, const Vec3d* P, const RenderContext& ctx, const double* const* weights,
          double* gaps, CoarseGapState* kept) {
#if defined(__SSE4_1__)
  switch (way) {
    case GapWay::kAvx512Vbmi:
      return picked::GapsAvx512<Octaves, Points>(P, ctx, weights, gaps, kept);
    case GapWay::kAvx512:
      return gathered::GapsAvx512<Octaves, Points>(P, ctx, weights, gaps, kept);
    case GapWay::kAvx2: return GapsAvx2<Octaves, Points>(P, ctx, weights, gaps, kept);
    case GapWay::kBatches: break;
  }
#else
  (void)way;
#endif
  for (int p = 0; p < Points; ++p) {
    const float ring = RingTerm(P[p], ctx);
    Lattices l = StartLattices(P[p]);
    OctaveBatch batch;
    batch.UseLanes(ctx, 0);
    AddOctaves<0, Octaves>(l, batch, ctx);
    double w[kMaxOctaveBatch];
    EvaluateOctaves(batch, ctx, w);
    double amp = ctx.waveAmplitude, total = 0;
    SumOctaves<0, Octaves>(w, amp, total, ctx, weights[p]);
    if (kept) kept[p] = {l.a, l.b, amp, l.freq, total, ring};
    gaps[p] = P[p].y - (ring + total);
  }
}

template <int Octaves>
double GapOverOctaves(GapWay way, const Vec3d& P, const RenderContext& ctx, CoarseGapState* kept) {
  const double* weights[1] = {ctx.octaveWeight};
  double gap;
  Gaps<Octaves, 1>(way, &P, ctx, weights, &gap, kept);
  return gap;
}

}  // namespace

bool GapWayRuns(GapWay way) { return way <= kBestGapWay; }

double SurfaceGap(const Vec3d& P, const RenderContext& ctx) {
  return GapOverOctaves<5>(kBestGapWay, P, ctx, nullptr);
}

double SurfaceGapBy(GapWay way, const Vec3d& P, const RenderContext& ctx) {
  return GapOverOctaves<5>(way, P, ctx, nullptr);
}

double CoarseSurfaceGap(const Vec3d& P, const RenderContext& ctx) {
  return GapOverOctaves<4>(kBestGapWay, P, ctx, nullptr);
}

double CoarseSurfaceGapKept(const Vec3d& P, const RenderContext& ctx, CoarseGapState& kept) {
  return GapOverOctaves<4>(kBestGapWay, P, ctx, &kept);
}

void CoarseSurfaceGapsKept(const Vec3d* P, int count, const RenderContext& ctx,
                           const double* const* weights, double* gaps, CoarseGapState* kept) {
  CoarseSurfaceGapsKeptBy(kBestGapWay, P, count, ctx, weights, gaps, kept);
}

void CoarseSurfaceGapsKeptBy(GapWay way, const Vec3d* P, int count, const RenderContext& ctx,
                             const double* const* weights, double* gaps, CoarseGapState* kept) {
  switch (count) {
    case 4: return Gaps<4, 4>(way, P, ctx, weights, gaps, kept);
    case 3: return Gaps<4, 3>(way, P, ctx, weights, gaps, kept);
    case 2: return Gaps<4, 2>(way, P, ctx, weights, gaps, kept);
    default: return Gaps<4, 1>(way, P, ctx, weights, gaps, kept);
  }
}

void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ) {
  SurfaceGapPairBy(kBestGapWay, P, Q, ctx, gapP, gapQ, ctx.octaveWeight);
}

void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ, const double* weights) {
  SurfaceGapPairBy(kBestGapWay, P, Q, ctx, gapP, gapQ, weights);
}

void SurfaceGapPairBy(GapWay way, const Vec3d& P, const Vec3d& Q, const RenderContext& ctx,
                      double& gapP, double& gapQ, const double* weights) {
  const Vec3d points[2] = {P, Q};
  const double* w[2] = {weights, weights};
  double gaps[2];
  Gaps<5, 2>(way, points, ctx, w, gaps, nullptr);
  gapP = gaps[0];
  gapQ = gaps[1];
}

void NormalGaps(const Vec3d& P, double eps, const CoarseGapState& coarse,
                const RenderContext& ctx, const double* weights, double& g0, double& gapX,
                double& gapZ) {
  NormalGapsBy(kBestGapWay, P, eps, coarse, ctx, weights, g0, gapX, gapZ);
}

void NormalGapsBy(GapWay way, const Vec3d& P, double eps, const CoarseGapState& coarse,
                  const RenderContext& ctx, const double* weights, double& g0, double& gapX,
                  double& gapZ) {
#if defined(__SSE4_1__)
  switch (way) {
    case GapWay::kAvx512Vbmi:
      return picked::NormalGapsAvx512(P, eps, coarse, ctx, weights, g0, gapX, gapZ);
    case GapWay::kAvx512:
      return gathered::NormalGapsAvx512(P, eps, coarse, ctx, weights, g0, gapX, gapZ);
    case GapWay::kAvx2: return NormalGapsAvx2(P, eps, coarse, ctx, weights, g0, gapX, gapZ);
    case GapWay::kBatches: break;
  }
#endif
  g0 = SurfaceGapAfterCoarse(P, coarse, ctx, weights);
  SurfaceGapPairBy(way, {P.x + eps, P.y, P.z}, {P.x, P.y, P.z + eps}, ctx, gapX, gapZ, weights);
}

double SurfaceGapAfterCoarse(const Vec3d& P, const CoarseGapState& coarse,
                             const RenderContext& ctx) {
  return SurfaceGapAfterCoarse(P, coarse, ctx, ctx.octaveWeight);
}

double SurfaceGapAfterCoarse(const Vec3d& P, const CoarseGapState& coarse,
                             const RenderContext& ctx, const double* weights) {
  Lattices l{coarse.a, coarse.b, coarse.freq};
  OctaveBatch batch;
  batch.UseLanes(ctx, 8);
  AddOctaves<4, 5>(l, batch, ctx);
  double w[kMaxOctaveBatch];
  EvaluateOctaves(batch, ctx, w);
  double amp = coarse.amp, total = coarse.total;
  SumOctaves<4, 5>(w, amp, total, ctx, weights);
  return P.y - (coarse.ring + total);
}

double CoarseSurfaceGapAtEye(double eyeY, const RenderContext& ctx) {
  return CoarseSurfaceGapAtEye(eyeY, ctx, ctx.octaveWeight);
}

double CoarseSurfaceGapAtEye(double eyeY, const RenderContext& ctx, const double* weights) {
  double amp = ctx.waveAmplitude, total = 0;
  for (int k = 0; k < 4; ++k) {
    total += ctx.eyeOctaveSum[k] * amp * weights[k];
    amp *= ctx.octaveGain;
  }
  return eyeY - (ctx.eyeRing + total);
}

void PrepareEyeGap(RenderContext& ctx) {
  const Vec3d foot{0, 0, 0};
  ctx.eyeRing = float(RingRipples(foot, ctx));
  Lattices l = StartLattices(foot);
  OctaveBatch batch;
  batch.UseLanes(ctx, 0);
  AddOctaves<0, 5>(l, batch, ctx);
  double w[kMaxOctaveBatch];
  EvaluateOctaves(batch, ctx, w);
  for (int k = 0; k < 5; ++k) ctx.eyeOctaveSum[k] = w[2 * k] + w[2 * k + 1];
}

// -----------------------------------------------------------------------------
// Surface normal
// -----------------------------------------------------------------------------

namespace {

Vec3d NormalFromGaps(const Vec3d& P, double eps, double g0, const RenderContext& ctx,
                     const double* weights) {
  double gapX, gapZ;
  SurfaceGapPair({P.x + eps, P.y, P.z}, {P.x, P.y, P.z + eps}, ctx, gapX, gapZ, weights);
  double gx = gapX - g0;
  double gz = gapZ - g0;
  return Normalise({gx, eps, gz});
}

}  // namespace

Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx) {
  return NormalFromGaps(P, eps, SurfaceGap(P, ctx), ctx, ctx.octaveWeight);
}

Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx,
                    const CoarseGapState& coarseAtP, const double* weights) {
  double g0, gapX, gapZ;
  NormalGaps(P, eps, coarseAtP, ctx, weights, g0, gapX, gapZ);
  double gx = gapX - g0;
  double gz = gapZ - g0;
  return Normalise({gx, eps, gz});
}

// -----------------------------------------------------------------------------
// Flat waves
// -----------------------------------------------------------------------------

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

// Eight points' FlatWaves at once with AVX2 (the caller checks): each lane
// runs the scalar steps in their order, the octave count shared.
#if defined(__SSE4_1__)
namespace {

__attribute__((target("avx2"))) void FlatWaves8Avx2(const float* x, const float* z,
                                                    float octaves, const NoiseTables& noise,
                                                    float* dx, float* dz) {
  const __m256 kCos = _mm256_set1_ps(0.7771459f), kSin = _mm256_set1_ps(0.6293203f);
  __m256 sx = _mm256_setzero_ps(), sz = _mm256_setzero_ps();
  __m256 p = _mm256_loadu_ps(x), q = _mm256_loadu_ps(z);
  int n = 1;
  if (octaves > 1) {
    const __m256 stepP = _mm256_set1_ps(25.0764f), stepQ = _mm256_set1_ps(723.453f);
    const __m256 stepQ2 = _mm256_set1_ps(65.81998f), shiftP = _mm256_set1_ps(44.8452f);
    const __m256 scale = _mm256_set1_ps(1.7134f);
    do {
      sx = _mm256_add_ps(
          sx, Noise2qx8Avx2(noise, _mm256_sub_ps(_mm256_mul_ps(kCos, p), _mm256_mul_ps(kSin, q)),
                            _mm256_add_ps(_mm256_mul_ps(kSin, p), _mm256_mul_ps(kCos, q))));
      p = _mm256_add_ps(p, stepP);
      q = _mm256_add_ps(q, stepQ);
      sz = _mm256_add_ps(
          sz, Noise2qx8Avx2(noise, _mm256_sub_ps(_mm256_mul_ps(kCos, p), _mm256_mul_ps(kSin, q)),
                            _mm256_add_ps(_mm256_mul_ps(kSin, p), _mm256_mul_ps(kCos, q))));
      q = _mm256_add_ps(q, stepQ2);
      n += 1;
      p = _mm256_mul_ps(_mm256_add_ps(p, shiftP), scale);
      q = _mm256_mul_ps(q, scale);
    } while (octaves > float(n));
  }
  float fr = octaves >= 0 ? octaves - std::trunc(octaves) : octaves - std::trunc(octaves - 1);
  if (fr > 0) {
    const __m256 f = _mm256_set1_ps(fr);
    sx = _mm256_add_ps(sx, _mm256_mul_ps(Noise2qx8Avx2(noise, p, q), f));
    q = _mm256_add_ps(q, _mm256_set1_ps(623.453f));
    p = _mm256_add_ps(p, _mm256_set1_ps(13.0764f));
    sz = _mm256_add_ps(sz, _mm256_mul_ps(Noise2qx8Avx2(noise, p, q), f));
  }
  _mm256_storeu_ps(dx, sx);
  _mm256_storeu_ps(dz, sz);
}

}  // namespace
#endif

void FlatWavesBatch(int count, const float* x, const float* z, float octaves,
                    const NoiseTables& noise, float* dx, float* dz) {
  static constexpr float kMaxOctaves = FlatOctaves(kMaxFlatComplexity);
  if (octaves > kMaxOctaves) octaves = kMaxOctaves;
#if defined(__SSE4_1__)
  // Eight lanes cost about what one point's scalar loop does: two points
  // already run faster together.
  if (count > 1 && OctaveBatchUsesAvx2()) {
    for (int i = 0; i < count; i += kFlatWavesTogether) {
      const int n = std::min(count - i, kFlatWavesTogether);
      if (n == kFlatWavesTogether) {
        FlatWaves8Avx2(x + i, z + i, octaves, noise, dx + i, dz + i);
        continue;
      }
      // A short group: the unused lanes repeat its first point.
      float lx[kFlatWavesTogether], lz[kFlatWavesTogether];
      float ox[kFlatWavesTogether], oz[kFlatWavesTogether];
      for (int j = 0; j < kFlatWavesTogether; ++j) {
        lx[j] = x[i + (j < n ? j : 0)];
        lz[j] = z[i + (j < n ? j : 0)];
      }
      FlatWaves8Avx2(lx, lz, octaves, noise, ox, oz);
      for (int j = 0; j < n; ++j) {
        dx[i + j] = ox[j];
        dz[i + j] = oz[j];
      }
    }
    return;
  }
#endif
  for (int i = 0; i < count; ++i) FlatWaves(x[i], z[i], octaves, noise, dx[i], dz[i]);
}
