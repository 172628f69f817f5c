#include "water/CastWaveRay.h"

#include "settings/ParamBlock.h"
#include "water/MarchToSurface.h"
#include "water/OctaveWeights.h"
#include "water/PixelRecord.h"
#include "water/ReflectToImage.h"
#include "water/SurfaceNormal.h"
#include "water/WaveCamera.h"

static void StoreVector(double out[3], const Vec3d& a) {
  out[0] = a.x;
  out[1] = a.y;
  out[2] = a.z;
}

WaveRayResult CastWaveRay(double u, double v, RenderContext& ctx, PixelRecord& record) {
  Vec2d p{u, v - ctx.horizonPos};
  double cameraHeight = CameraHeight(ctx);
  Vec3d eye{0, cameraHeight, 0};
  Vec3d D = CameraRay(p.u, p.v, ctx);
  record.kind = 8;
  record.surfaceHit = 0;
  StoreVector(record.towardEye, D * -1.0);

  if (D.y < 0) {
    double footprint = record.seed != ctx.lodSeed
                           ? PixelOctaveWeights(p, eye, D, ctx, record.seed)
                           : ctx.lodFootprint;
    record.slopeVariance[0] = ctx.filteredSlopeVariance[0];
    record.slopeVariance[1] = ctx.filteredSlopeVariance[1];

    ctx.maxMarch = 3 * (-cameraHeight / D.y);
    Vec3d hit{-9, -9, -9};
    CoarseGapState atHit;
    // A ray that never crosses the surface within the march (waves higher
    // than the eye) sees no water rather than a made-up point.
    if (MarchToSurface(eye, D, ctx, hit, atHit) && !(hit.z > ctx.offsetLineDepth)) {
      Vec3d N = SurfaceNormal(hit, footprint, ctx, atHit);
      WaveRayResult result;
      result.seen = ReflectToImage(D, N, 0, 0, ctx);
      record.surfaceHit = 1;
      record.kind = kRecordWaveHit;
      float blur = float(ctx.params->blur * 0.01);
      float across = float(v / ctx.aspect);
      record.blurAmount = float(float(blur * across) * 2);
      StoreVector(record.hitPoint, hit);
      StoreVector(record.normal, N);
      StoreVector(record.viewDir, D);
      result.tiltedX = ReflectToImage(D, N, 0.01, 0, ctx);
      result.tiltedZ = ReflectToImage(D, N, 0, 0.01, ctx);
      return result;
    }
  }

  record.kind = kRecordNoWater;
  StoreVector(record.hitPoint, {-1, -1, -1});
  StoreVector(record.normal, {-1, -1, -1});
  StoreVector(record.viewDir, {-1, -1, -1});
  record.blurAmount = 0;
  WaveRayResult result{};
  result.seen = {D.x * ctx.focalLength / D.z, -D.y * ctx.focalLength / D.z};
  return result;
}
