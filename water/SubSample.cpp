#include "water/SubSample.h"

#include "imaging/TiledImageTexel.h"
#include "water/CornerSample.h"
#include "water/FilteredLookup.h"
#include "water/Footprint.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/TraceCorner.h"

namespace {

Footprint CachedFootprint(float xs, float ys, const PixelRecord& record, RenderContext& ctx,
                          FootprintCache& cache) {
  const int32_t key = RecordClass(record);
  int free = -1;
  for (int i = 0; i < 4; ++i) {
    if (cache.key[i] == key) return cache.footprint[i];
    if (free < 0 && cache.key[i] == kFootprintCacheFree) free = i;
  }
  const Footprint f = EstimateFootprint(xs, ys, record, ctx);
  if (free >= 0) {
    cache.key[free] = key;
    cache.footprint[free] = f;
  }
  return f;
}

}  // namespace

void SubSample(int32_t x, int32_t y, float px, float py, RenderContext& ctx, FootprintCache& cache,
               float out[4], PixelRecord& record) {
  const float xs = static_cast<float>(x) + px - 1.0f;
  const float ys = static_cast<float>(y) + py - 1.0f;
  if (ctx.job == nullptr || ctx.sourceImage == nullptr) {
    record = PixelRecord{};
    record.kind = kRecordUntraced;
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  TraceCorner(xs, ys, ctx, record, *ctx.job, PixelSeed(TruncToInt32(xs), TruncToInt32(ys)));
  if (!BeginSample(ctx, record, false, out)) return;
  Footprint footprint = CachedFootprint(xs, ys, record, ctx, cache);
  if (ctx.sampleHit) footprint = MergeFootprint(FootprintFromArray(ctx.sampleFootprint), footprint);
  FilteredLookup(footprint, record.sampleX, record.sampleY, kFootprintBoth, *ctx.sourceImage, ctx,
                 out);
}
