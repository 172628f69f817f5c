#include "water/FindCrossing.h"

#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/TraceCorner.h"

bool FindCrossing(int32_t x, int32_t y, const float p[2], const float q[2], int32_t classA,
                  int32_t classB, RenderContext& ctx, float& t, float point[2],
                  CrossingEnds& ends) {
  if (ctx.job == nullptr) return false;
  const uint32_t seed = PixelSeed(x, y);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  PixelRecord r;
  auto trace = [&](float px, float py) {
    TraceCorner(fx + px - 1.0f, fy + py - 1.0f, ctx, r, *ctx.job, seed);
    return RecordClass(r);
  };
  auto oneOfTwo = [&](int32_t cls) { return cls == classA || cls == classB; };

  if (ends.p == kUnknownClass) ends.p = trace(p[0], p[1]);
  if (!oneOfTwo(ends.p)) return false;
  if (ends.q == kUnknownClass) ends.q = trace(q[0], q[1]);
  if (!oneOfTwo(ends.q)) return false;
  const int32_t start = ends.p;

  const float dx = q[0] - p[0];
  const float dy = q[1] - p[1];
  float lo = 0.0f, hi = 1.0f, m = 0.5f;
  for (int step = 0; step < 6; ++step) {
    m = (lo + hi) / 2.0f;
    point[0] = p[0] + dx * m;
    point[1] = p[1] + dy * m;
    const int32_t cls = trace(point[0], point[1]);
    if (!oneOfTwo(cls)) return false;
    if (cls == start)
      lo = m;
    else
      hi = m;
  }
  t = m;
  return true;
}
