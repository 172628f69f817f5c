#include "water/ReflectToImage.h"

#include <cmath>

Vec2d ReflectToImage(const Vec3d& D, const Vec3d& N, double s1, double s2,
                     const RenderContext& ctx) {
  // The tilts the tracer asks for have their unit vectors worked out once.
  static const Vec3d kLevel = Normalise({-0.0, 1, -0.0});
  static const Vec3d kTiltX = Normalise({-0.01, 1, -0.0});
  static const Vec3d kTiltZ = Normalise({-0.0, 1, -0.01});
  const bool zero1 = s1 == 0 && !std::signbit(s1), zero2 = s2 == 0 && !std::signbit(s2);
  const Vec3d n = zero1 && zero2           ? kLevel
                  : s1 == 0.01 && zero2    ? kTiltX
                  : zero1 && s2 == 0.01    ? kTiltZ
                                           : Normalise({-s1, 1, -s2});
  Vec3d M = N * n.y + Vec3d{n.x, 0, n.z};
  double k = 2 * Dot(D, M);
  Vec3d R = D - M * k;
  if (R.y < 0) R.y = -R.y;
  return {R.x * ctx.focalLength / R.z, -R.y * ctx.focalLength / R.z};
}
