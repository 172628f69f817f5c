#include "water/TraceJobGrid.h"

#include "water/TraceCorner.h"

void TraceJobGrid(const TileJob& job, RenderContext& ctx) {
  if (!ctx.records) return;
  const IRect& r = job.grid.jobRect;
  int64_t columns = int64_t(r.right) - r.left + 2;
  PixelRecord* row = ctx.records;
  for (int32_t y = r.top - 1; y <= r.bottom; ++y, row += columns) {
    PixelRecord* record = row;
    for (int32_t x = r.left - 1; x <= r.right; ++x, ++record)
      TraceCorner(float(x), float(y), ctx, *record, job, PixelSeed(x, y));
  }
}
