#include "water/MarchToSurface.h"

bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P) {
  CoarseGapState atP;
  return MarchToSurface(eye, ray, ctx, P, atP);
}

bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P,
                    CoarseGapState& atP) {
  double t1 = ctx.maxMarch;
  double g1 = CoarseSurfaceGap(eye + ray * t1, ctx);
  if (g1 > 0) return false;
  double t0 = 0;
  // Every ray starts at the eye, straight above X = Z = 0.
  double g0 = eye.x == 0 && eye.z == 0 ? CoarseSurfaceGapAtEye(eye.y, ctx)
                                       : CoarseSurfaceGap(eye, ctx);
  for (int step = 0; step < 5; ++step) {
    double t = g0 / (g0 - g1) * (t1 - t0) + t0;
    P = eye + ray * t;
    double g = CoarseSurfaceGapKept(P, ctx, atP);
    if (g < 0) {
      t1 = t;
      g1 = g;
    } else {
      t0 = t;
      g0 = g;
    }
  }
  return true;
}
