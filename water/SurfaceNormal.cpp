#include "water/SurfaceNormal.h"

namespace {

Vec3d NormalFromGaps(const Vec3d& P, double eps, double g0, const RenderContext& ctx) {
  double gx = SurfaceGap({P.x + eps, P.y, P.z}, ctx) - g0;
  double gz = SurfaceGap({P.x, P.y, P.z + eps}, ctx) - g0;
  return Normalise({gx, eps, gz});
}

}  // namespace

Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx) {
  return NormalFromGaps(P, eps, SurfaceGap(P, ctx), ctx);
}

Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx,
                    const CoarseGapState& coarseAtP) {
  return NormalFromGaps(P, eps, SurfaceGapAfterCoarse(P, coarseAtP, ctx), ctx);
}
