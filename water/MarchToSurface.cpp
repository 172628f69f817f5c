#include "water/MarchToSurface.h"

bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P) {
  CoarseGapState atP;
  return MarchToSurface(eye, ray, ctx, P, atP);
}

bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P,
                    CoarseGapState& atP) {
  MarchRay r{ray, ctx.maxMarch, ctx.octaveWeight, false, P, {}};
  MarchToSurfaceTogether(eye, &r, 1, ctx);
  if (r.found) {
    P = r.P;
    atP = r.atP;
  }
  return r.found;
}

void MarchToSurfaceTogether(const Vec3d& eye, MarchRay* rays, int count, const RenderContext& ctx) {
  double t0[2], t1[2], g0[2], g1[2], tStep[2];
  Vec3d at[2] = {};
  const double* weights[2] = {nullptr, nullptr};
  double gaps[2];
  CoarseGapState states[2];

  // The far ends: a ray whose far end is still above the surface finds nothing.
  for (int i = 0; i < count; ++i) {
    t1[i] = rays[i].maxMarch;
    at[i] = eye + rays[i].ray * t1[i];
    weights[i] = rays[i].weights;
  }
  CoarseSurfaceGapsKept(at, count, ctx, weights, gaps, states);
  int live[2], n = 0;
  for (int i = 0; i < count; ++i) {
    g1[i] = gaps[i];
    rays[i].found = !(g1[i] > 0);
    if (rays[i].found) live[n++] = i;
  }
  if (n == 0) return;

  // Every ray starts at the eye, straight above X = Z = 0.
  const bool eyeAtFoot = eye.x == 0 && eye.z == 0;
  for (int j = 0; j < n; ++j) {
    const int i = live[j];
    t0[i] = 0;
    if (eyeAtFoot) {
      g0[i] = CoarseSurfaceGapAtEye(eye.y, ctx, weights[i]);
    } else {
      CoarseGapState unused;
      CoarseSurfaceGapsKept(&eye, 1, ctx, &weights[i], &g0[i], &unused);
    }
  }
  const double* liveWeights[2];
  for (int j = 0; j < n; ++j) liveWeights[j] = weights[live[j]];
  for (int step = 0; step < 5; ++step) {
    Vec3d points[2];
    for (int j = 0; j < n; ++j) {
      const int i = live[j];
      const double t = g0[i] / (g0[i] - g1[i]) * (t1[i] - t0[i]) + t0[i];
      rays[i].P = eye + rays[i].ray * t;
      points[j] = rays[i].P;
      tStep[i] = t;
    }
    CoarseSurfaceGapsKept(points, n, ctx, liveWeights, gaps, states);
    for (int j = 0; j < n; ++j) {
      const int i = live[j];
      const double t = tStep[i], g = gaps[j];
      rays[i].atP = states[j];
      if (g < 0) {
        t1[i] = t;
        g1[i] = g;
      } else {
        t0[i] = t;
        g0[i] = g;
      }
    }
  }
}
