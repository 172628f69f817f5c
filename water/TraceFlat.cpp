#include "water/TraceFlat.h"

#include <algorithm>
#include <cmath>

#include "render/BatchCancel.h"
#include "settings/ParamBlock.h"
#include "water/FlatWaves.h"
#include "water/PixelRecord.h"
#include "water/SpinFrame.h"

static void StoreSample(PixelRecord& record, ImagePoint p) {
  record.sampleX = float(p.x);
  record.sampleY = float(p.y);
}

// Depth factor of a point v below the horizon.
static float DepthFactor(float v, const RenderContext& ctx) {
  return float((v + 0.0001 - ctx.horizonPos) / ctx.aspect);
}

void TraceFlat(float u, float v, const RenderContext& ctx, PixelRecord& record) {
  const ParamBlock& p = *ctx.params;
  if (v <= ctx.offsetPos) {
    record.kind = kRecordFlatAbove;
    record.mix = 1.0f;
    StoreSample(record, ToImage(u, v, ctx));
    return;
  }
  float d = DepthFactor(v, ctx);
  float mirror = 2 * ctx.offsetPos - v;

  // Ground points of this point and of the ripple centre.
  float spread = 2 * ctx.flatPerspective * ctx.altitudeScale;
  float px = spread * u * 2 / d;
  float pz = ctx.altitudeScale / d;
  Vec2d c = MapToSpinFrame(p.xCenter, p.yCenter, ctx);
  float uc = float(c.u), vc = float(c.v);
  float dc = DepthFactor(vc, ctx);
  float cx = spread * uc * 2 / dc;
  float cz = ctx.altitudeScale / dc;

  // The octave loop is the flat style's long work: a stopped batch skips it
  // (its pixels are thrown away).
  float wx = 0, wz = 0;
  if (!BatchCancelled()) FlatWaves(px, pz, FlatOctaves(p.complexityFloat), *ctx.noise, wx, wz);
  float waviness = p.wavinessFloat * 0.01f;
  wx *= waviness;
  wz *= waviness;

  float rx = 0, rz = 0;
  if (ctx.rippleSpan > 0) {
    for (int i = 0; i < 9; ++i) {
      float ex = (px - (ctx.flatRippleOffsets.x[i] + cx)) * ctx.invRippleSpan;
      float ez = (pz - (ctx.flatRippleOffsets.z[i] + cz)) * ctx.invRippleSpan;
      float e2 = ex * ex + ez * ez;
      if (e2 < 1) {
        float e = std::sqrt(e2);
        float phase = e * 3.1415927f * ctx.rippleFrequency;
        float edge = (1 - e) * 0.7f;
        float a = edge * edge * 2.0408163f;
        rx = float(rx + std::sin(double(phase)) * a * ctx.ringHeight);
        rz = float(rz + std::cos(double(phase)) * a * ctx.ringHeight);
      }
    }
  }

  float X = u + (rx + wx) * d;
  float Z = (rz + wz) * d;
  float Y = mirror + Z;
  if (Y > ctx.offsetPos) Y = ctx.offsetPos - (Y - ctx.offsetPos);

  // Brightness ramp of the reflection down the water.
  float invAspect = 1 / ctx.aspect;
  float t = ((v - ctx.horizonPos) * invAspect) / (1.01f - ctx.horizonFrac);
  t = std::clamp(t, 0.0f, 1.0f);
  float q = (0.5f - 0.5f * t) * (0.5f - 0.5f * t) + p.brillianceFloat * 0.01f;
  float A = q < 0.5f ? 2 * q : 1.0f;
  float B = q >= 0.5f ? 1 - 2 * (q - 0.5f) : 1.0f;
  record.mix = std::clamp((invAspect * 5 * Z - d * 2 * ctx.flatPerspective) * B / invAspect + A,
                          0.0f, 1.0f);

  record.blurAmount = p.blurFloat * 0.01f * invAspect * (v - ctx.offsetPos) /
                      std::max(1 - ctx.horizonFrac, 0.01f);
  record.kind = kRecordFlatWater;
  StoreSample(record, ToImage(X, Y, ctx));
}
