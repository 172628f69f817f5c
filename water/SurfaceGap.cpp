#include "water/SurfaceGap.h"

#include "settings/ParamBlock.h"
#include "water/OctaveBatch.h"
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
inline void SumOctaves(const double* w, double& amp, double& total, const RenderContext& ctx) {
  for (int k = First; k < Last; ++k) {
    total += (w[2 * (k - First)] + w[2 * (k - First) + 1]) * amp * ctx.octaveWeight[k];
    amp *= ctx.octaveGain;
  }
}

template <int Octaves>
double GapOverOctaves(const Vec3d& P, const RenderContext& ctx, CoarseGapState* kept) {
  const float ring = float(RingRipples(P, ctx));
  Lattices l = StartLattices(P);
  OctaveBatch batch;
  batch.UseLanes(ctx, 0);
  AddOctaves<0, Octaves>(l, batch, ctx);
  double w[kMaxOctaveBatch];
  EvaluateOctaves(batch, ctx, w);
  double amp = ctx.waveAmplitude, total = 0;
  SumOctaves<0, Octaves>(w, amp, total, ctx);
  if (kept) *kept = {l.a, l.b, amp, l.freq, total, ring};
  return P.y - (ring + total);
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

void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ) {
  const float ringP = float(RingRipples(P, ctx)), ringQ = float(RingRipples(Q, ctx));
  Lattices lp = StartLattices(P), lq = StartLattices(Q);
  OctaveBatch batch;
  batch.UseLanes(ctx, 0);
  AddOctaves<0, 5>(lp, batch, ctx);
  AddOctaves<0, 5>(lq, batch, ctx);
  double w[kMaxOctaveBatch];
  EvaluateOctaves(batch, ctx, w);
  double ampP = ctx.waveAmplitude, totalP = 0, ampQ = ctx.waveAmplitude, totalQ = 0;
  SumOctaves<0, 5>(w, ampP, totalP, ctx);
  SumOctaves<0, 5>(w + 10, ampQ, totalQ, ctx);
  gapP = P.y - (ringP + totalP);
  gapQ = Q.y - (ringQ + totalQ);
}

double SurfaceGapAfterCoarse(const Vec3d& P, const CoarseGapState& coarse,
                             const RenderContext& ctx) {
  Lattices l{coarse.a, coarse.b, coarse.freq};
  OctaveBatch batch;
  batch.UseLanes(ctx, 8);
  AddOctaves<4, 5>(l, batch, ctx);
  double w[kMaxOctaveBatch];
  EvaluateOctaves(batch, ctx, w);
  double amp = coarse.amp, total = coarse.total;
  SumOctaves<4, 5>(w, amp, total, ctx);
  return P.y - (coarse.ring + total);
}

double CoarseSurfaceGapAtEye(double eyeY, const RenderContext& ctx) {
  double amp = ctx.waveAmplitude, total = 0;
  for (int k = 0; k < 4; ++k) {
    total += ctx.eyeOctaveSum[k] * amp * ctx.octaveWeight[k];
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
