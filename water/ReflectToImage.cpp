#include "water/ReflectToImage.h"

Vec2d ReflectToImage(const Vec3d& D, const Vec3d& N, double s1, double s2,
                     const RenderContext& ctx) {
  Vec3d n = Normalise({-s1, 1, -s2});
  Vec3d M = N * n.y + Vec3d{n.x, 0, n.z};
  double k = 2 * Dot(D, M);
  Vec3d R = D - M * k;
  if (R.y < 0) R.y = -R.y;
  return {R.x * ctx.focalLength / R.z, -R.y * ctx.focalLength / R.z};
}
