#include "water/TraceJobGrid.h"

#include "water/TraceCorner.h"

void TraceJobGrid(const TileJob& job, RenderContext& ctx) {
  if (!ctx.records) return;
  const IRect& r = job.grid.jobRect;
  int64_t columns = int64_t(r.right) - r.left + 2;
  PixelRecord* row = ctx.records;
  for (int32_t y = r.top - 1; y <= r.bottom; ++y, row += columns) {
    // Two corners at a time, their rays cast together.
    PixelRecord* record = row;
    int32_t x = r.left - 1;
    for (; x + 1 <= r.right; x += 2, record += 2) {
      const float xs[2] = {float(x), float(x + 1)}, ys[2] = {float(y), float(y)};
      PixelRecord* const pair[2] = {record, record + 1};
      const uint32_t seeds[2] = {PixelSeed(x, y), PixelSeed(x + 1, y)};
      TraceCorners2(xs, ys, ctx, pair, job, seeds);
    }
    if (x <= r.right) TraceCorner(float(x), float(y), ctx, *record, job, PixelSeed(x, y));
  }
}
