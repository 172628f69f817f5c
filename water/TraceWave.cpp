#include "water/TraceWave.h"

#include "water/CastWaveRay.h"
#include "water/MarchToSurface.h"
#include "water/ClampFootprint.h"
#include "water/PixelRecord.h"
#include "water/SpinFrame.h"

// A spin-frame point seen in the water (v from the horizon) to the image:
// reflections are mirrored about the offset line.
static ImagePoint ReflectionToImage(Vec2d r, const RenderContext& ctx) {
  return ToImage(r.u, ctx.horizonPos + r.v + 2 * (double(ctx.offsetPos) - ctx.horizonPos), ctx);
}

namespace {

// The record's sample point (and, for a water hit, its footprint) from what
// its ray shows.
void MapWaveRay(const WaveRayResult& ray, const RenderContext& ctx, PixelRecord& record) {
  ImagePoint sample = record.kind == kRecordWaveHit
                          ? ReflectionToImage(ray.seen, ctx)
                          : ToImage(ray.seen.u, ctx.horizonPos + ray.seen.v, ctx);
  record.sampleX = float(sample.x);
  record.sampleY = float(sample.y);
  if (!record.surfaceHit) return;

  double sx = ray.slopeSigma[0] * 100, sz = ray.slopeSigma[1] * 100;
  Vec2d r = ray.seen;
  ImagePoint p1 = ReflectionToImage(
      {r.u + (ray.tiltedX.u - r.u) * sx, r.v + (ray.tiltedX.v - r.v) * sx}, ctx);
  ImagePoint p2 = ReflectionToImage(
      {r.u + (ray.tiltedZ.u - r.u) * sz, r.v + (ray.tiltedZ.v - r.v) * sz}, ctx);
  record.footprint[0] = float(p1.x - sample.x);
  record.footprint[1] = float(p1.y - sample.y);
  record.footprint[2] = float(p2.x - sample.x);
  record.footprint[3] = float(p2.y - sample.y);
  ClampFootprint(record);
}

}  // namespace

void TraceWave(double u, double v, RenderContext& ctx, PixelRecord& record) {
  MapWaveRay(CastWaveRay(u, v, ctx, record), ctx, record);
}

void TraceWaves(int count, const double* u, const double* v, RenderContext& ctx,
                PixelRecord* const* records, WaveRayWeights* weights) {
  WaveRayResult rays[kMaxRaysTogether];
  CastWaveRays(count, u, v, ctx, records, rays, weights);
  for (int i = 0; i < count; ++i) MapWaveRay(rays[i], ctx, *records[i]);
}
