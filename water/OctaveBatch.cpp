#include "water/OctaveBatch.h"

#include "water/OctaveValue.h"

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
#include <immintrin.h>

#include "imaging/NoiseBatch.h"
#include "water/OctaveGroup.h"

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

__attribute__((target("avx2,avx512f,avx512vl"))) void EvaluateOctavesAvx512(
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

bool OctaveBatchUsesAvx512() {
  static const bool avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512vl");
  }();
  return avx512;
}

bool OctaveBatchUsesAvx2() {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
}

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
