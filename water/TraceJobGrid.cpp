#include "water/TraceJobGrid.h"

#include "water/TraceCorner.h"

void TraceJobGrid(const TileJob& job, RenderContext& ctx) {
  if (!ctx.records) return;
  const IRect& r = job.grid.jobRect;
  int64_t columns = int64_t(r.right) - r.left + 2;
  PixelRecord* row = ctx.records;
  for (int32_t y = r.top - 1; y <= r.bottom; ++y, row += columns) {
    // Four corners at a time, their rays cast together.
    for (int32_t x = r.left - 1; x <= r.right; x += 4) {
      const int n = r.right - x + 1 < 4 ? r.right - x + 1 : 4;
      PixelRecord* record = row + (x - (r.left - 1));
      float xs[4], ys[4];
      PixelRecord* group[4];
      uint32_t seeds[4];
      for (int i = 0; i < n; ++i) {
        xs[i] = float(x + i);
        ys[i] = float(y);
        group[i] = record + i;
        seeds[i] = PixelSeed(x + i, y);
      }
      TraceCorners(n, xs, ys, ctx, group, job, seeds);
    }
  }
}
