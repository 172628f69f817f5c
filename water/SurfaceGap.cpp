#include "water/SurfaceGap.h"

#include "settings/ParamBlock.h"
#include "water/OctaveValue.h"
#include "water/RingRipples.h"

namespace {

// The state of one gap evaluation between octaves.
struct GapSum {
  Vec2d a, b;  // the two lattices, before this octave's shift and scale
  double amp, freq;
  double total;
};

inline GapSum StartGap(const Vec3d& P, const RenderContext& ctx) {
  return {{P.x * 0.75, P.z}, {P.x * 0.73, P.z}, double(ctx.waveAmplitude), 0.16, 0.0};
}

// The two lattices of octave k at the sum's position, shifted by the seed.
inline void OctavePair(const GapSum& g, int k, const RenderContext& ctx, double& w1, double& w2) {
  const double s = ctx.params->randomSeed * 0.17 * 0.8;
  const float c = float(ctx.octaveSharpness[k]);
  Vec2d qa{(g.a.u + s) * g.freq, (g.a.v + s) * g.freq};
  w1 = OctaveValue(qa, c, k, ctx);
  Vec2d qb{(g.b.u - s) * g.freq, (g.b.v - s) * g.freq};
  w2 = OctaveValue(qb, c, k, ctx);
}

// Adds octave k (values w1, w2) to the sum, then steps amplitude and
// frequency and turns and scales the two lattices so that their crests never
// line up.
inline void AddOctave(GapSum& g, int k, double w1, double w2, const RenderContext& ctx) {
  g.freq *= 1.9;
  g.total += (w1 + w2) * g.amp * ctx.octaveWeight[k];
  g.amp *= ctx.octaveGain;
  const double nax = 1.6 * g.a.u - 1.2 * g.a.v, nay = 1.6 * g.a.v + 1.2 * g.a.u;
  const double nbx = 1.35 * g.b.v - 1.45 * g.b.u, nby = -1.35 * g.b.u - 1.45 * g.b.v;
  g.a = {nax, nay};
  g.b = {nbx, nby};
}

template <int First, int Last>
inline void AddOctaves(GapSum& g, const RenderContext& ctx) {
  for (int k = First; k < Last; ++k) {
    double w1, w2;
    OctavePair(g, k, ctx, w1, w2);
    AddOctave(g, k, w1, w2, ctx);
  }
}

}  // namespace

double SurfaceGap(const Vec3d& P, const RenderContext& ctx) {
  float ring = float(RingRipples(P, ctx));
  GapSum g = StartGap(P, ctx);
  AddOctaves<0, 5>(g, ctx);
  return P.y - (ring + g.total);
}

double CoarseSurfaceGap(const Vec3d& P, const RenderContext& ctx) {
  float ring = float(RingRipples(P, ctx));
  GapSum g = StartGap(P, ctx);
  AddOctaves<0, 4>(g, ctx);
  return P.y - (ring + g.total);
}

double CoarseSurfaceGapKept(const Vec3d& P, const RenderContext& ctx, CoarseGapState& kept) {
  float ring = float(RingRipples(P, ctx));
  GapSum g = StartGap(P, ctx);
  AddOctaves<0, 4>(g, ctx);
  kept = {g.a, g.b, g.amp, g.freq, g.total, ring};
  return P.y - (ring + g.total);
}

double SurfaceGapAfterCoarse(const Vec3d& P, const CoarseGapState& coarse,
                             const RenderContext& ctx) {
  GapSum g{coarse.a, coarse.b, coarse.amp, coarse.freq, coarse.total};
  AddOctaves<4, 5>(g, ctx);
  return P.y - (coarse.ring + g.total);
}

double CoarseSurfaceGapAtEye(double eyeY, const RenderContext& ctx) {
  GapSum g = StartGap({0, eyeY, 0}, ctx);
  for (int k = 0; k < 4; ++k) {
    g.total += ctx.eyeOctaveSum[k] * g.amp * ctx.octaveWeight[k];
    g.amp *= ctx.octaveGain;
  }
  return eyeY - (ctx.eyeRing + g.total);
}

void PrepareEyeGap(RenderContext& ctx) {
  const Vec3d foot{0, 0, 0};
  ctx.eyeRing = float(RingRipples(foot, ctx));
  GapSum g = StartGap(foot, ctx);
  for (int k = 0; k < 5; ++k) {
    double w1, w2;
    OctavePair(g, k, ctx, w1, w2);
    ctx.eyeOctaveSum[k] = w1 + w2;
    AddOctave(g, k, w1, w2, ctx);
  }
}
