#include "water/OctaveValue.h"

#include <cmath>

#include "water/CrestProfile.h"
#include "water/WaveNoise.h"

static inline double CrossedCrests(double x, double y, float c) {
  float g1 = float(CrestProfile(x));
  float g2 = float(CrestProfile(y));
  float r1 = std::sqrt(g1 * g1 + c);
  float r2 = std::sqrt(g2 * g2 + c);
  float p = r1 * r2;
  double m = 1.0 - p;
  return m * m;
}

double OctaveShape(double x, double y, float c) { return CrossedCrests(x, y, c); }

double OctaveValue(Vec2d& q, float c, int k, const RenderContext& ctx) {
  float n = WaveNoise(*ctx.noise, float(q.u), float(q.v));
  q.u += n;
  q.v += n;
  return CrossedCrests(q.u, q.v, c) * ctx.octaveScale[k] + ctx.octaveOffset[k];
}
