#include "water/CentresAhead.h"

#include "water/OctaveWeights.h"
#include "water/TraceCorner.h"
#include "water/TraceJobGrid.h"

namespace {

inline bool Agree(const PixelRecord& a, const PixelRecord& b) {
  return a.kind == b.kind && a.outside == b.outside;
}

// The pixel's corner records all see the same: ShadeFinal traces its centre.
bool CornersAgree(int32_t x, int32_t y, const RenderContext& ctx) {
  const PixelRecord* br = GridRecord(ctx, x, y);
  const PixelRecord* bl = GridRecord(ctx, x - 1, y);
  const PixelRecord* tr = GridRecord(ctx, x, y - 1);
  const PixelRecord* tl = GridRecord(ctx, x - 1, y - 1);
  if (!br || !bl || !tr || !tl) return false;
  return Agree(*tl, *tr) && Agree(*bl, *br) && Agree(*br, *tr) && Agree(*bl, *tl);
}

}  // namespace

void TraceCentresAhead(int32_t x, int32_t y, int32_t right, RenderContext& ctx, const TileJob& job,
                       CentresAhead& ahead) {
  ahead.y = y;
  ahead.count = 0;
  ahead.lastX = right - 1;
  float xs[4], ys[4];
  uint32_t seeds[4];
  PixelRecord* records[4];
  for (; x < right && ahead.count < 4; ++x) {
    if (!CornersAgree(x, y, ctx)) continue;
    const int i = ahead.count++;
    ahead.lastX = x;
    ahead.x[i] = x;
    xs[i] = float(x) - 0.5f;
    ys[i] = float(y) - 0.5f;
    seeds[i] = PixelSeed(x, y);
    records[i] = &ahead.records[i];
  }
  if (ahead.count == 0) return;
  const OctaveWeightCache before = SaveOctaveWeights(ctx);
  TraceCorners(ahead.count, xs, ys, ctx, records, job, seeds, ahead.weights);
  RestoreOctaveWeights(ctx, before);
}

bool TakeCentreAhead(int32_t x, int32_t y, RenderContext& ctx, PixelRecord& centre) {
  CentresAhead* ahead = ctx.centresAhead;
  if (!ahead || ahead->y != y || ctx.renderStyle != 2) return false;
  for (int i = 0; i < ahead->count; ++i) {
    if (ahead->x[i] != x) continue;
    const WaveRayWeights& w = ahead->weights[i];
    ahead->x[i] = INT32_MIN;  // taken once
    if (w.descends && !(w.ownWeights && PixelSeed(x, y) != ctx.lodSeed)) return false;
    centre = ahead->records[i];
    if (w.descends) RestoreOctaveWeights(ctx, w.after);
    return true;
  }
  return false;
}
