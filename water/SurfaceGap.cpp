#include "water/SurfaceGap.h"

#include "settings/ParamBlock.h"
#include "water/OctaveValue.h"
#include "water/RingRipples.h"

// Two lattices, turned and scaled differently each octave, so that their
// crests never line up.
template <int Octaves>
static double GapOverOctaves(const Vec3d& P, const RenderContext& ctx) {
  double ax = P.x * 0.75, ay = P.z;
  double bx = P.x * 0.73, by = P.z;
  double s = ctx.params->randomSeed * 0.17 * 0.8;
  double amp = ctx.waveAmplitude;
  double freq = 0.16;
  float ring = float(RingRipples(P, ctx));
  double total = 0;
  for (int k = 0; k < Octaves; ++k) {
    float c = float(ctx.octaveSharpness[k]);
    Vec2d qa{(ax + s) * freq, (ay + s) * freq};
    double w1 = OctaveValue(qa, c, k, ctx);
    Vec2d qb{(bx - s) * freq, (by - s) * freq};
    double w2 = OctaveValue(qb, c, k, ctx);
    freq *= 1.9;
    total += (w1 + w2) * amp * ctx.octaveWeight[k];
    amp *= ctx.octaveGain;
    double nax = 1.6 * ax - 1.2 * ay, nay = 1.6 * ay + 1.2 * ax;
    double nbx = 1.35 * by - 1.45 * bx, nby = -1.35 * bx - 1.45 * by;
    ax = nax, ay = nay, bx = nbx, by = nby;
  }
  return P.y - (ring + total);
}

double SurfaceGap(const Vec3d& P, const RenderContext& ctx) { return GapOverOctaves<5>(P, ctx); }

double CoarseSurfaceGap(const Vec3d& P, const RenderContext& ctx) {
  return GapOverOctaves<4>(P, ctx);
}
