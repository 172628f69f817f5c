#include "water/CornerSample.h"

#include <cmath>

#include "imaging/TiledImage.h"
#include "water/FilteredLookup.h"
#include "water/Footprint.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/TraceJobGrid.h"

namespace {

constexpr float kMissing = -1.0f;

// The mean of two horizontal sample coordinates, the short way round the
// image when it wraps; a missing value gives way to the other.
inline float AvgX(float a, float b, int32_t edgeMode) {
  if (a == kMissing) return b;
  if (b == kMissing) return a;
  if (edgeMode != 0 && std::fabs(a - b) > 0.5f) {
    const float m = (std::fmin(a, b) + 1.0f + std::fmax(a, b)) / 2.0f;
    return m - std::floor(m);
  }
  return (a + b) / 2.0f;
}

// The same vertically, where only an image wrapping both ways wraps.
inline float AvgY(float a, float b, int32_t edgeMode) {
  if (a == kMissing) return b;
  if (b == kMissing) return a;
  if (edgeMode == 1 && std::fabs(a - b) > 0.5f)
    return (std::fmin(a, b) + 1.0f + std::fmax(a, b)) / 2.0f;
  return (a + b) / 2.0f;
}

inline float SampleX(const PixelRecord* r) { return r != nullptr ? r->sampleX : kMissing; }
inline float SampleY(const PixelRecord* r) { return r != nullptr ? r->sampleY : kMissing; }

}  // namespace

bool BeginSample(RenderContext& ctx, PixelRecord& record, bool jitter, float out[4]) {
  if ((record.kind & 31) < 2) {
    record.noSample = 1;
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return false;
  }
  ctx.sampleBlur = record.blurAmount;
  ctx.sampleHit = record.surfaceHit;
  for (int i = 0; i < 4; ++i) ctx.sampleFootprint[i] = record.footprint[i];
  ctx.jitter = jitter ? 1 : 0;
  ctx.useFixedLod = 0;
  return true;
}

void CornerSample(int32_t x, int32_t y, RenderContext& ctx, bool jitter, float out[4]) {
  PixelRecord* self = GridRecord(ctx, x, y);
  if (self == nullptr || ctx.sourceImage == nullptr) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  if (!BeginSample(ctx, *self, jitter, out)) return;
  const PixelRecord* left = GridRecord(ctx, x - 1, y);
  const PixelRecord* up = GridRecord(ctx, x, y - 1);
  const PixelRecord* upLeft = GridRecord(ctx, x - 1, y - 1);
  const TiledImage& image = *ctx.sourceImage;
  const int32_t edgeMode = image.edgeMode;

  const float u = AvgX(AvgX(SampleX(left), SampleX(upLeft), edgeMode),
                       AvgX(SampleX(up), self->sampleX, edgeMode), edgeMode);
  const float v = AvgY(AvgY(SampleY(left), SampleY(upLeft), edgeMode),
                       AvgY(SampleY(up), self->sampleY, edgeMode), edgeMode);

  const float px = self->sampleX, py = self->sampleY;
  const float ax = SampleX(left), ay = SampleY(left);
  const float bx = SampleX(up), by = SampleY(up);
  Footprint footprint{px - ax, py - ay, px - bx, py - by};
  int mode = kFootprintBoth;
  if (ax == kMissing && bx == kMissing) {
    mode = kFootprintNone;
  } else if (ax == kMissing) {
    footprint.du1 = footprint.du2;
    footprint.dv1 = footprint.dv2;
    mode = kFootprintSecondOnly;
  } else if (bx == kMissing) {
    footprint.du2 = footprint.du1;
    footprint.dv2 = footprint.dv1;
    mode = kFootprintFirstOnly;
  }
  if (ctx.sampleHit) footprint = MergeFootprint(FootprintFromArray(ctx.sampleFootprint), footprint);
  FilteredLookup(footprint, u, v, mode, image, ctx, out);
}
