#include "water/FindCrossing.h"

#include "water/CastWaveRay.h"
#include "water/OctaveWeights.h"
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

  // Points traced together (the wave style): their classes, and the
  // context's octave-weight cache after each of them.
  PixelRecord group[3];
  WaveRayWeights after[3];
  auto traceTogether = [&](int n, const float (*at)[2], int32_t* classes) {
    float xs[3], ys[3];
    uint32_t seeds[3];
    PixelRecord* records[3];
    for (int i = 0; i < n; ++i) {
      xs[i] = fx + at[i][0] - 1.0f;
      ys[i] = fy + at[i][1] - 1.0f;
      seeds[i] = seed;
      records[i] = &group[i];
    }
    TraceCorners(n, xs, ys, ctx, records, *ctx.job, seeds, after);
    for (int i = 0; i < n; ++i) classes[i] = RecordClass(group[i]);
  };
  const bool wave = ctx.renderStyle == 2;

  if (wave && ends.p == kUnknownClass && ends.q == kUnknownClass) {
    // Q is traced only when P shows one of the two classes; otherwise the
    // cache goes back to what P's trace alone leaves.
    const float at[2][2] = {{p[0], p[1]}, {q[0], q[1]}};
    int32_t classes[2];
    traceTogether(2, at, classes);
    ends.p = classes[0];
    if (!oneOfTwo(ends.p)) {
      RestoreOctaveWeights(ctx, after[0].after);
      return false;
    }
    ends.q = classes[1];
  }
  if (ends.p == kUnknownClass) ends.p = trace(p[0], p[1]);
  if (!oneOfTwo(ends.p)) return false;
  if (ends.q == kUnknownClass) ends.q = trace(q[0], q[1]);
  if (!oneOfTwo(ends.q)) return false;
  const int32_t start = ends.p;

  const float dx = q[0] - p[0];
  const float dy = q[1] - p[1];
  float lo = 0.0f, hi = 1.0f, m = 0.5f;
  int step = 0;
  // Once the pixel's seed holds the cached weights, every trace here takes
  // them as they are: two steps at a time, the midpoint traced with both
  // midpoints the next step may take, the unused one dropped.
  while (wave && ctx.lodSeed == seed && step + 2 <= 6) {
    m = (lo + hi) / 2.0f;
    const float up = (m + hi) / 2.0f, down = (lo + m) / 2.0f;
    const float at[3][2] = {{p[0] + dx * m, p[1] + dy * m},
                            {p[0] + dx * up, p[1] + dy * up},
                            {p[0] + dx * down, p[1] + dy * down}};
    int32_t classes[3];
    traceTogether(3, at, classes);
    if (!oneOfTwo(classes[0])) {
      RestoreOctaveWeights(ctx, after[0].after);
      point[0] = at[0][0];
      point[1] = at[0][1];
      return false;
    }
    const bool upper = classes[0] == start;
    if (upper)
      lo = m;
    else
      hi = m;
    const int next = upper ? 1 : 2;
    m = (lo + hi) / 2.0f;
    point[0] = at[next][0];
    point[1] = at[next][1];
    // What the sequence leaves: the cache after that trace (a ray without
    // water changes nothing, so after the midpoint's).
    RestoreOctaveWeights(ctx, after[after[next].descends ? next : 0].after);
    if (!oneOfTwo(classes[next])) return false;
    if (classes[next] == start)
      lo = m;
    else
      hi = m;
    step += 2;
  }
  for (; step < 6; ++step) {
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
