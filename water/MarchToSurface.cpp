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
  double t0[kMaxRaysTogether], t1[kMaxRaysTogether], g0[kMaxRaysTogether], g1[kMaxRaysTogether];
  double tStep[kMaxRaysTogether];
  Vec3d at[kMaxRaysTogether] = {};
  const double* weights[kMaxRaysTogether] = {};
  double gaps[kMaxRaysTogether];
  CoarseGapState states[kMaxRaysTogether];

  // The far ends: a ray whose far end is still above the surface finds nothing.
  for (int i = 0; i < count; ++i) {
    t1[i] = rays[i].maxMarch;
    at[i] = eye + rays[i].ray * t1[i];
    weights[i] = rays[i].weights;
  }
  CoarseSurfaceGapsKept(at, count, ctx, weights, gaps, states);
  int live[kMaxRaysTogether], n = 0;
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
  const double* liveWeights[kMaxRaysTogether];
  for (int j = 0; j < n; ++j) liveWeights[j] = weights[live[j]];
  for (int step = 0; step < 5; ++step) {
    Vec3d points[kMaxRaysTogether];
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
