#include "water/TraceCorner.h"

#include <cstring>

#include "imaging/TiledImage.h"
#include "render/TileJob.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/SpinFrame.h"
#include "water/TraceFlat.h"
#include "water/TraceWave.h"
#include "water/CastWaveRay.h"
#include "water/MarchToSurface.h"

namespace {

// Steps of TraceCorner before and after the tracer.
Vec2d StartCorner(float x, float y, const RenderContext& ctx, PixelRecord& record,
                  const TileJob& job, uint32_t seed) {
  // Sample position to full-size image pixels, then to the 0..1 range.
  const TiledImage& image = *job.sourceImage;
  float xs = float(ctx.previewScale) * x + float(ctx.panX) + 0.5f;
  float ys = float(ctx.previewScale) * y + float(ctx.panY) + 0.5f;
  float xn = (2 * xs + 1) * image.aspect[2];
  float yn = (2 * ys + 1) * image.aspect[3];

  std::memset(&record, 0, sizeof record);  // grids may come from uncleared memory
  record.seed = seed;
  record.kind = kRecordUntraced;
  record.sampleX = -1;
  record.sampleY = -1;

  Vec2d s = MapToSpinFrame(xn, yn, ctx);
  record.spinPos[0] = s.u;
  record.spinPos[1] = s.v;
  return s;
}

void EndCorner(PixelRecord& record) {
  bool inside = record.sampleX >= 0 && record.sampleX <= 1 && record.sampleY >= 0 &&
                record.sampleY <= 1;
  record.outside = inside ? 0 : 1;
}

}  // namespace

void TraceCorner(float x, float y, RenderContext& ctx, PixelRecord& record, const TileJob& job,
                 uint32_t seed) {
  Vec2d s = StartCorner(x, y, ctx, record, job, seed);
  if (ctx.renderStyle == 2)
    TraceWave(s.u, s.v, ctx, record);
  else
    TraceFlat(float(s.u), float(s.v), ctx, record);
  EndCorner(record);
}

void TraceCorners(int count, const float* x, const float* y, RenderContext& ctx,
                  PixelRecord* const* records, const TileJob& job, const uint32_t* seed,
                  WaveRayWeights* weights) {
  if (ctx.renderStyle != 2) {
    for (int i = 0; i < count; ++i) TraceCorner(x[i], y[i], ctx, *records[i], job, seed[i]);
    return;
  }
  double u[kMaxRaysTogether] = {}, v[kMaxRaysTogether] = {};
  for (int i = 0; i < count; ++i) {
    const Vec2d s = StartCorner(x[i], y[i], ctx, *records[i], job, seed[i]);
    u[i] = s.u;
    v[i] = s.v;
  }
  TraceWaves(count, u, v, ctx, records, weights);
  for (int i = 0; i < count; ++i) EndCorner(*records[i]);
}
