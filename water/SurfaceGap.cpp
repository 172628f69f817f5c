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
  for (int p = 0; p < Points; ++p) {
    g.ring[p] = RingTerm(P[p], ctx);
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

// The octave values w of `lanes` lattice points (lane pairs u, v, padded with
// zeros to a whole group), from lane `first` on; the constants of lane i are
// at table entry i, or at i % tableMod when tableMod is not 0.
__attribute__((target("avx2"))) inline void EvaluateLanesAvx2(const __m128d* u, const __m128d* v,
                                                              int lanes, int tableMod,
                                                              const RenderContext& ctx, double* w,
                                                              int first = 0) {
  const NoiseTables& noise = *ctx.noise;
  for (int i = first; i < lanes; i += 4) {
    const __m256d uu = _mm256_insertf128_pd(_mm256_castpd128_pd256(u[i / 2]), u[i / 2 + 1], 1);
    const __m256d vv = _mm256_insertf128_pd(_mm256_castpd128_pd256(v[i / 2]), v[i / 2 + 1], 1);
    const int t = tableMod ? i % tableMod : i;
    _mm256_storeu_pd(w + i, OctaveGroupAvx2(noise, uu, vv, _mm_loadu_ps(ctx.laneCrest + t),
                                            _mm256_loadu_pd(ctx.laneScale + t),
                                            _mm256_loadu_pd(ctx.laneOffset + t)));
  }
}

__attribute__((target("avx2,avx512f,avx512vl"))) inline void EvaluateLanesAvx512(
    const __m128d* u, const __m128d* v, int lanes, int tableMod, const RenderContext& ctx,
    double* w) {
  const NoiseTables& noise = *ctx.noise;
  int i = 0;
  for (; lanes - i > 4; i += 8) {
    const int h = i / 2;
    const __m256d ulo = _mm256_insertf128_pd(_mm256_castpd128_pd256(u[h]), u[h + 1], 1);
    const __m256d uhi = _mm256_insertf128_pd(_mm256_castpd128_pd256(u[h + 2]), u[h + 3], 1);
    const __m256d vlo = _mm256_insertf128_pd(_mm256_castpd128_pd256(v[h]), v[h + 1], 1);
    const __m256d vhi = _mm256_insertf128_pd(_mm256_castpd128_pd256(v[h + 2]), v[h + 3], 1);
    const __m512d uu = _mm512_maskz_insertf64x4(
        0xFF, _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), ulo, 0), uhi, 1);
    const __m512d vv = _mm512_maskz_insertf64x4(
        0xFF, _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), vlo, 0), vhi, 1);
    const int t = tableMod ? i % tableMod : i;
    _mm512_storeu_pd(w + i, OctaveGroupAvx512(noise, uu, vv, _mm256_loadu_ps(ctx.laneCrest + t),
                                              _mm512_loadu_pd(ctx.laneScale + t),
                                              _mm512_loadu_pd(ctx.laneOffset + t)));
  }
  if (i < lanes) EvaluateLanesAvx2(u, v, lanes, tableMod, ctx, w, i);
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

template <int Octaves, int Points>
__attribute__((target("avx2,avx512f,avx512vl"))) void GapsAvx512(const Vec3d* P,
                                                                 const RenderContext& ctx,
                                                                 const double* const* weights,
                                                                 double* gaps,
                                                                 CoarseGapState* kept) {
  GapLanes<Octaves, Points> g;
  BuildGapLanes(P, ctx, g);
  double w[g.kLanes + 8];
  EvaluateLanesAvx512(g.u, g.v, g.kLanes, TableMod(Octaves), ctx, w);
  FinishGaps(P, g, w, ctx, weights, gaps, kept);
}

// The three gaps of a surface normal at P in one evaluation: the two points
// eps along X and Z (five octaves each) and the fifth octave of P's coarse
// state. Lanes 20 and 21 take octave 4's constants (table entries 20 to 23).
template <bool Wide>
__attribute__((target("avx2,avx512f,avx512vl"))) void NormalGapsAvx(
    const Vec3d& P, double eps, const CoarseGapState& coarse, const RenderContext& ctx,
    const double* weights, double& g0, double& gapX, double& gapZ) {
  const Vec3d sides[2] = {{P.x + eps, P.y, P.z}, {P.x, P.y, P.z + eps}};
  GapLanes<5, 2> g;
  BuildGapLanes(sides, ctx, g);
  const double s = SeedShift(ctx);
  const __m128d shift = _mm_set_pd(-s, s), f = _mm_set1_pd(coarse.freq);
  g.u[10] = _mm_mul_pd(_mm_add_pd(_mm_set_pd(coarse.b.u, coarse.a.u), shift), f);
  g.v[10] = _mm_mul_pd(_mm_add_pd(_mm_set_pd(coarse.b.v, coarse.a.v), shift), f);
  double w[24 + 8];
  if (Wide)
    EvaluateLanesAvx512(g.u, g.v, 22, 0, ctx, w);
  else
    EvaluateLanesAvx2(g.u, g.v, 22, 0, ctx, w);
  const double* both[2] = {weights, weights};
  double gaps[2];
  FinishGaps(sides, g, w, ctx, both, gaps, nullptr);
  gapX = gaps[0];
  gapZ = gaps[1];
  double amp = coarse.amp, total = coarse.total;
  SumOctaves<4, 5>(w + 20, amp, total, ctx, weights);
  g0 = P.y - (coarse.ring + total);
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

void NormalGaps(const Vec3d& P, double eps, const CoarseGapState& coarse,
                const RenderContext& ctx, const double* weights, double& g0, double& gapX,
                double& gapZ) {
#if defined(__SSE4_1__)
  if (kGapPath == 2) return NormalGapsAvx<true>(P, eps, coarse, ctx, weights, g0, gapX, gapZ);
  if (kGapPath == 1) return NormalGapsAvx<false>(P, eps, coarse, ctx, weights, g0, gapX, gapZ);
#endif
  g0 = SurfaceGapAfterCoarse(P, coarse, ctx, weights);
  SurfaceGapPair({P.x + eps, P.y, P.z}, {P.x, P.y, P.z + eps}, ctx, gapX, gapZ, weights);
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
