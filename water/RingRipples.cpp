#include "water/RingRipples.h"

#include <cmath>

#include "water/RingProfile.h"

double RingRipples(const Vec3d& P, const RenderContext& ctx) {
  if (ctx.rippleScale <= 0) return 0;
  constexpr double kInvTwoPi = 1.0 / 6.283185307179586;
  double sum = 0;
  for (int i = 0; i < 9; ++i) {
    double dx = (P.x - (ctx.rippleCentre[0] + ctx.rippleOffsets.x[i])) * ctx.invRippleScale;
    double dz = (P.z - (ctx.rippleOffsets.z[i] + ctx.rippleCentre[2])) * ctx.invRippleScale;
    double d2 = dx * dx + dz * dz;
    if (d2 < 1) {
      float d = std::sqrt(float(d2));
      double edge = (1.0f - d) * 0.7;
      float fade = float(edge * edge);
      float t = float((d * 3.1415927f) * kInvTwoPi * ctx.rippleFrequency);
      sum += (RingProfile(t) + ctx.crestMean) * (fade * 0.8) * ctx.ringHeight;
    }
  }
  return sum;
}
