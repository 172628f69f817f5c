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

namespace {

// A ray up to its root search: the camera ray, and for a descending ray the
// octave weights it marches with (the context's cache updated as a trace
// updates it) and its march length.
struct WaveRayPlan {
  double v;
  Vec2d p;
  Vec3d eye, D;
  bool descends;
  double footprint;
  double weights[5];
  double slopeSigma[2];
  double maxMarch;
  bool ownWeights;
};

void PlanWaveRay(double u, double v, RenderContext& ctx, PixelRecord& record, WaveRayPlan& plan) {
  plan.v = v;
  plan.p = {u, v - ctx.horizonPos};
  const double cameraHeight = CameraHeight(ctx);
  plan.eye = {0, cameraHeight, 0};
  plan.D = CameraRay(plan.p.u, plan.p.v, ctx);
  record.kind = 8;
  record.surfaceHit = 0;
  StoreVector(record.towardEye, plan.D * -1.0);
  plan.descends = plan.D.y < 0;
  plan.footprint = 0;
  plan.maxMarch = 0;
  plan.ownWeights = false;
  if (!plan.descends) return;
  plan.ownWeights = record.seed != ctx.lodSeed;
  plan.footprint = plan.ownWeights
                       ? PixelOctaveWeights(plan.p, plan.eye, plan.D, ctx, record.seed)
                       : ctx.lodFootprint;
  record.slopeVariance[0] = ctx.filteredSlopeVariance[0];
  record.slopeVariance[1] = ctx.filteredSlopeVariance[1];
  for (int k = 0; k < 5; ++k) plan.weights[k] = ctx.octaveWeight[k];
  plan.slopeSigma[0] = ctx.slopeSigma[0];
  plan.slopeSigma[1] = ctx.slopeSigma[1];
  plan.maxMarch = 3 * (-cameraHeight / plan.D.y);
  ctx.maxMarch = plan.maxMarch;
}

// After the root search (found, hit and the coarse state there).
WaveRayResult FinishWaveRay(const WaveRayPlan& plan, bool found, const Vec3d& hit,
                            const CoarseGapState& atHit, const RenderContext& ctx,
                            PixelRecord& record) {
  const Vec3d& D = plan.D;
  // A ray that never crosses the surface within the march (waves higher
  // than the eye) sees no water rather than a made-up point.
  if (plan.descends && found && !(hit.z > ctx.offsetLineDepth)) {
    Vec3d N = SurfaceNormal(hit, plan.footprint, ctx, atHit, plan.weights);
    WaveRayResult result;
    result.seen = ReflectToImage(D, N, 0, 0, ctx);
    record.surfaceHit = 1;
    record.kind = kRecordWaveHit;
    float blur = float(ctx.params->blur * 0.01);
    float across = float(plan.v / ctx.aspect);
    record.blurAmount = float(float(blur * across) * 2);
    StoreVector(record.hitPoint, hit);
    StoreVector(record.normal, N);
    StoreVector(record.viewDir, D);
    result.tiltedX = ReflectToImage(D, N, 0.01, 0, ctx);
    result.tiltedZ = ReflectToImage(D, N, 0, 0.01, ctx);
    result.slopeSigma[0] = plan.slopeSigma[0];
    result.slopeSigma[1] = plan.slopeSigma[1];
    return result;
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

}  // namespace

WaveRayResult CastWaveRay(double u, double v, RenderContext& ctx, PixelRecord& record) {
  WaveRayPlan plan;
  PlanWaveRay(u, v, ctx, record, plan);
  MarchRay march{plan.D, plan.maxMarch, plan.weights, false, {}, {}};
  if (plan.descends) MarchToSurfaceTogether(plan.eye, &march, 1, ctx);
  return FinishWaveRay(plan, march.found, march.P, march.atP, ctx, record);
}

void CastWaveRays(int count, const double* u, const double* v, RenderContext& ctx,
                  PixelRecord* const* records, WaveRayResult* results, WaveRayWeights* weights) {
  WaveRayPlan plans[kMaxRaysTogether];
  for (int i = 0; i < count; ++i) {
    PlanWaveRay(u[i], v[i], ctx, *records[i], plans[i]);
    if (weights) weights[i] = {plans[i].descends, plans[i].ownWeights, SaveOctaveWeights(ctx)};
  }
  MarchRay marches[kMaxRaysTogether];
  MarchRay descending[kMaxRaysTogether];
  int index[kMaxRaysTogether], n = 0;
  for (int i = 0; i < count; ++i) {
    marches[i] = {plans[i].D, plans[i].maxMarch, plans[i].weights, false, {}, {}};
    if (plans[i].descends) {
      index[n] = i;
      descending[n++] = marches[i];
    }
  }
  if (n > 0) MarchToSurfaceTogether(plans[0].eye, descending, n, ctx);
  for (int j = 0; j < n; ++j) marches[index[j]] = descending[j];
  for (int i = 0; i < count; ++i)
    results[i] = FinishWaveRay(plans[i], marches[i].found, marches[i].P, marches[i].atP, ctx,
                               *records[i]);
}
