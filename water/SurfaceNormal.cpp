#include "water/SurfaceNormal.h"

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
