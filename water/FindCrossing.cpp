#include "water/FindCrossing.h"

#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/TraceCorner.h"

bool FindCrossing(int32_t x, int32_t y, const float p[2], const float q[2], int32_t classA,
                  int32_t classB, RenderContext& ctx, float& t, float point[2]) {
  if (ctx.job == nullptr) return false;
  const uint32_t seed = PixelSeed(x, y);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  PixelRecord r;
  // The class seen at a pixel-relative position, when it is one of the two.
  auto classAt = [&](float px, float py, int32_t& cls) {
    TraceCorner(fx + px - 1.0f, fy + py - 1.0f, ctx, r, *ctx.job, seed);
    cls = RecordClass(r);
    return cls == classA || cls == classB;
  };

  int32_t start, cls;
  if (!classAt(p[0], p[1], start)) return false;
  if (!classAt(q[0], q[1], cls)) return false;

  const float dx = q[0] - p[0];
  const float dy = q[1] - p[1];
  float lo = 0.0f, hi = 1.0f, m = 0.5f;
  for (int step = 0; step < 6; ++step) {
    m = (lo + hi) / 2.0f;
    point[0] = p[0] + dx * m;
    point[1] = p[1] + dy * m;
    if (!classAt(point[0], point[1], cls)) return false;
    if (cls == start)
      lo = m;
    else
      hi = m;
  }
  t = m;
  return true;
}
