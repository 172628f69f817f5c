// The record grid of a job: one record per pixel corner of the job's tile
// plus a one-pixel border, traced before shading.
#pragma once

#include <cstdint>

#include "render/TileJob.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"

// Record (x, y) of the job's grid, for x = left - 1 .. right and
// y = top - 1 .. bottom of the job rectangle; null outside the grid or when
// the job has no grid.
inline PixelRecord* GridRecord(const RenderContext& ctx, int32_t x, int32_t y) {
  if (!ctx.records || !ctx.job) return nullptr;
  const IRect& r = ctx.job->grid.jobRect;
  if (x < r.left - 1 || x > r.right || y < r.top - 1 || y > r.bottom) return nullptr;
  int64_t columns = int64_t(r.right) - r.left + 2;
  return ctx.records + (int64_t(x) - r.left + 1) + columns * (int64_t(y) - r.top + 1);
}

// Traces every record of the grid with the corner's own seed.
void TraceJobGrid(const TileJob& job, RenderContext& ctx);
