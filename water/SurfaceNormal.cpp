#include "water/SurfaceNormal.h"

#include "water/SurfaceGap.h"

Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx) {
  double g0 = SurfaceGap(P, ctx);
  double gx = SurfaceGap({P.x + eps, P.y, P.z}, ctx) - g0;
  double gz = SurfaceGap({P.x, P.y, P.z + eps}, ctx) - g0;
  return Normalise({gx, eps, gz});
}
