#include "water/SurfaceGap.h"

#include "settings/ParamBlock.h"
#include "water/OctaveBatch.h"
#include "water/OctaveGroup.h"
#include "water/RingRipples.h"

namespace {

// The two lattices of a point before an octave's seed shift and scale, and
// that octave's frequency.
struct Lattices {
  Vec2d a, b;
  double freq;
};

inline Lattices StartLattices(const Vec3d& P) { return {{P.x * 0.75, P.z}, {P.x * 0.73, P.z}, 0.16}; }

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
  for (int p = 0; p < Points; ++p) {
    g.ring[p] = float(RingRipples(P[p], ctx));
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

template <int Octaves, int Points>
__attribute__((target("avx2"))) void GapsAvx2(const Vec3d* P, const RenderContext& ctx,
                                              const double* const* weights, double* gaps,
                                              CoarseGapState* kept) {
  GapLanes<Octaves, Points> g;
  BuildGapLanes(P, ctx, g);
  alignas(32) double w[g.kLanes + 4];
  const NoiseTables& noise = *ctx.noise;
  for (int i = 0; i < g.kLanes; i += 4) {
    const __m256d u = _mm256_insertf128_pd(_mm256_castpd128_pd256(g.u[i / 2]), g.u[i / 2 + 1], 1);
    const __m256d v = _mm256_insertf128_pd(_mm256_castpd128_pd256(g.v[i / 2]), g.v[i / 2 + 1], 1);
    const int t = g.Table(i);
    _mm256_store_pd(w + i, OctaveGroupAvx2(noise, u, v, _mm_loadu_ps(ctx.laneCrest + t),
                                           _mm256_loadu_pd(ctx.laneScale + t),
                                           _mm256_loadu_pd(ctx.laneOffset + t)));
  }
  for (int p = 0; p < Points; ++p) {
    double amp = ctx.waveAmplitude, total = 0;
    SumOctaves<0, Octaves>(w + 2 * Octaves * p, amp, total, ctx, weights[p]);
    gaps[p] = P[p].y - (g.ring[p] + total);
    if (kept) kept[p] = {g.a[p], g.b[p], amp, g.freq, total, g.ring[p]};
  }
}

template <int Octaves, int Points>
__attribute__((target("avx2,avx512f,avx512vl"))) void GapsAvx512(const Vec3d* P,
                                                                 const RenderContext& ctx,
                                                                 const double* const* weights,
                                                                 double* gaps,
                                                                 CoarseGapState* kept) {
  GapLanes<Octaves, Points> g;
  BuildGapLanes(P, ctx, g);
  alignas(64) double w[g.kLanes + 8];
  const NoiseTables& noise = *ctx.noise;
  int i = 0;
  for (; g.kLanes - i > 4; i += 8) {
    const int h = i / 2;
    const __m256d ulo = _mm256_insertf128_pd(_mm256_castpd128_pd256(g.u[h]), g.u[h + 1], 1);
    const __m256d uhi = _mm256_insertf128_pd(_mm256_castpd128_pd256(g.u[h + 2]), g.u[h + 3], 1);
    const __m256d vlo = _mm256_insertf128_pd(_mm256_castpd128_pd256(g.v[h]), g.v[h + 1], 1);
    const __m256d vhi = _mm256_insertf128_pd(_mm256_castpd128_pd256(g.v[h + 2]), g.v[h + 3], 1);
    const __m512d u = _mm512_maskz_insertf64x4(
        0xFF, _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), ulo, 0), uhi, 1);
    const __m512d v = _mm512_maskz_insertf64x4(
        0xFF, _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), vlo, 0), vhi, 1);
    const int t = g.Table(i);
    _mm512_store_pd(w + i, OctaveGroupAvx512(noise, u, v, _mm256_loadu_ps(ctx.laneCrest + t),
                                             _mm512_loadu_pd(ctx.laneScale + t),
                                             _mm512_loadu_pd(ctx.laneOffset + t)));
  }
  for (; i < g.kLanes; i += 4) {
    const __m256d u = _mm256_insertf128_pd(_mm256_castpd128_pd256(g.u[i / 2]), g.u[i / 2 + 1], 1);
    const __m256d v = _mm256_insertf128_pd(_mm256_castpd128_pd256(g.v[i / 2]), g.v[i / 2 + 1], 1);
    const int t = g.Table(i);
    _mm256_store_pd(w + i, OctaveGroupAvx2(noise, u, v, _mm_loadu_ps(ctx.laneCrest + t),
                                           _mm256_loadu_pd(ctx.laneScale + t),
                                           _mm256_loadu_pd(ctx.laneOffset + t)));
  }
  for (int p = 0; p < Points; ++p) {
    double amp = ctx.waveAmplitude, total = 0;
    SumOctaves<0, Octaves>(w + 2 * Octaves * p, amp, total, ctx, weights[p]);
    gaps[p] = P[p].y - (g.ring[p] + total);
    if (kept) kept[p] = {g.a[p], g.b[p], amp, g.freq, total, g.ring[p]};
  }
}

// 2: AVX-512, 1: AVX2, 0: the octave batches.
const int kGapPath = OctaveBatchUsesAvx512() ? 2 : OctaveBatchUsesAvx2() ? 1 : 0;
#endif

// Points gaps of Octaves octaves, point p with the octave weights weights[p];
// kept (one state per point) may be null.
template <int Octaves, int Points>
void Gaps(const Vec3d* P, const RenderContext& ctx, const double* const* weights, double* gaps,
          CoarseGapState* kept) {
#if defined(__SSE4_1__)
  if (kGapPath == 2) return GapsAvx512<Octaves, Points>(P, ctx, weights, gaps, kept);
  if (kGapPath == 1) return GapsAvx2<Octaves, Points>(P, ctx, weights, gaps, kept);
#endif
  for (int p = 0; p < Points; ++p) {
    const float ring = float(RingRipples(P[p], ctx));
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
double GapOverOctaves(const Vec3d& P, const RenderContext& ctx, CoarseGapState* kept) {
  const double* weights[1] = {ctx.octaveWeight};
  double gap;
  Gaps<Octaves, 1>(&P, ctx, weights, &gap, kept);
  return gap;
}

}  // namespace

double SurfaceGap(const Vec3d& P, const RenderContext& ctx) {
  return GapOverOctaves<5>(P, ctx, nullptr);
}

double CoarseSurfaceGap(const Vec3d& P, const RenderContext& ctx) {
  return GapOverOctaves<4>(P, ctx, nullptr);
}

double CoarseSurfaceGapKept(const Vec3d& P, const RenderContext& ctx, CoarseGapState& kept) {
  return GapOverOctaves<4>(P, ctx, &kept);
}

void CoarseSurfaceGapsKept(const Vec3d* P, int count, const RenderContext& ctx,
                           const double* const* weights, double* gaps, CoarseGapState* kept) {
  switch (count) {
    case 4: return Gaps<4, 4>(P, ctx, weights, gaps, kept);
    case 3: return Gaps<4, 3>(P, ctx, weights, gaps, kept);
    case 2: return Gaps<4, 2>(P, ctx, weights, gaps, kept);
    default: return Gaps<4, 1>(P, ctx, weights, gaps, kept);
  }
}

void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ) {
  SurfaceGapPair(P, Q, ctx, gapP, gapQ, ctx.octaveWeight);
}

void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ, const double* weights) {
  const Vec3d points[2] = {P, Q};
  const double* w[2] = {weights, weights};
  double gaps[2];
  Gaps<5, 2>(points, ctx, w, gaps, nullptr);
  gapP = gaps[0];
  gapQ = gaps[1];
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
