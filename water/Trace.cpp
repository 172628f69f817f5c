// Tracing: rays, crossings, the march, corners, the job grid, the flat trace and
// the centres traced ahead.
#include "water/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE4_1__)
#include <immintrin.h>
#endif

#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"
#include "water/PixelRecord.h"
#include "water/Sampling.h"
#include "water/Scene.h"
#include "water/TileJob.h"
#include "water/WaveField.h"

// -----------------------------------------------------------------------------
// Crossing parameter
// -----------------------------------------------------------------------------

float CrossingParameter(const float p0[2], const float p1[2], const float s[2], const float e[2]) {
  const float lineX = e[0] - s[0];
  const float lineY = e[1] - s[1];
  const float den = (p1[0] - p0[0]) * lineY - (p1[1] - p0[1]) * lineX;
  if (std::fabs(den) < 1e-5f) return 0.5f;
  return ((p0[1] - s[1]) * lineX - (p0[0] - s[0]) * lineY) / den;
}

// -----------------------------------------------------------------------------
// Cast wave ray
// -----------------------------------------------------------------------------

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

namespace {

// Whether the record's camera ray went down towards the water.
inline bool Descends(const PixelRecord& r) { return r.towardEye[1] > 0; }

// A traced grid record stands for a new trace of its position: the copy,
// with the new trace's seed, as the trace leaves it before shading.
void TakeGridRecord(const PixelRecord& traced, PixelRecord& record) {
  const uint32_t seed = record.seed;
  record = traced;
  record.seed = seed;
  for (float& c : record.colour) c = 0.0f;
  record.showsPicture = 0;
}

// The weights a plan marches with, as a recent trace keeps them.
void KeepPlan(const WaveRayPlan& plan, const PixelRecord& record, RecentTrace& key) {
  key.u = plan.p.u;
  key.v = plan.v;
  key.footprint = plan.footprint;
  for (int k = 0; k < 5; ++k) key.weights[k] = plan.weights[k];
  for (int k = 0; k < 2; ++k) {
    key.slopeSigma[k] = plan.slopeSigma[k];
    key.slopeVariance[k] = record.slopeVariance[k];
  }
}

// The bytes of a kept ray's point and weights, compared bit for bit.
constexpr size_t kRecentKeyBytes = offsetof(RecentTrace, record) - offsetof(RecentTrace, u);

// The set a ray's point falls in.
int RecentSet(const RecentTrace& key) {
  uint64_t bu, bv;
  std::memcpy(&bu, &key.u, sizeof bu);
  std::memcpy(&bv, &key.v, sizeof bv);
  uint64_t h = bu * 0x9E3779B97F4A7C15ull ^ bv * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return int((h >> 20) % RecentTraces::kSets);
}

// Whether two kept rays' points and weights have the same bits. Thirteen
// words compared in place: the library's memcmp, called for every lookup,
// cost more than the comparison.
static_assert(kRecentKeyBytes % sizeof(uint64_t) == 0, "the key is whole words");
inline bool SameRecentKey(const RecentTrace& a, const RecentTrace& b) {
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(&a.u);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(&b.u);
  uint64_t differ = 0;
  for (size_t i = 0; i < kRecentKeyBytes; i += sizeof(uint64_t)) {
    uint64_t wa, wb;
    std::memcpy(&wa, pa + i, sizeof wa);
    std::memcpy(&wb, pb + i, sizeof wb);
    differ |= wa ^ wb;
  }
  return differ == 0;
}

// The recent trace of the plan's point with the plan's weights (compared
// bit for bit), or null.
const PixelRecord* FindRecent(const RenderContext& ctx, const RecentTrace& key) {
  const CentresAhead* a = ctx.centresAhead;
  if (!a || !a->recent) return nullptr;
  const int set = RecentSet(key);
  uint64_t u;
  std::memcpy(&u, &key.u, sizeof u);
  for (int i = 0; i < a->recent->filled[set]; ++i) {
    if (a->recent->uBits[set][i] != u) continue;
    const RecentTrace& r = a->recent->entry[set][i];
    if (SameRecentKey(r, key)) return &r.record;
  }
  return nullptr;
}

// Keeps a traced ray in place of the older one of its set.
void KeepRecent(CentresAhead& a, const RecentTrace& key, const PixelRecord& record) {
  if (!a.recent) return;
  const int set = RecentSet(key);
  const int slot = a.recent->older[set];
  RecentTrace& r = a.recent->entry[set][slot];
  std::memcpy(&r.u, &key.u, kRecentKeyBytes);
  std::memcpy(&a.recent->uBits[set][slot], &key.u, sizeof(uint64_t));
  r.record = record;
  a.recent->older[set] = uint8_t(1 - slot);
  if (a.recent->filled[set] < 2) ++a.recent->filled[set];
  ++a.recentCount;
}

// The rays of one cast, planned in order and marched together; each ray's
// record is finished on its own (FinishCastRay), so a ray that turns out not
// to be wanted can be left unfinished. taken[i] tells which rays took a
// record instead of their root search; keys[i] holds the weights of each ray
// that went down to the water.
struct CastRays {
  WaveRayPlan plans[kMaxRaysTogether];
  bool taken[kMaxRaysTogether] = {};
  RecentTrace keys[kMaxRaysTogether];
  MarchRay marches[kMaxRaysTogether];  // each marches with its own plan's weights
};

// Plans each ray (each sees the context as the one before left it) and
// marches those that go down to the water and take nothing, together. A ray
// may take a record instead of its root search: grid[i], when not null, is
// a traced grid record at ray i's own sample position, which it takes when
// it marches with its own octave weights (or does not go down to the
// water); otherwise a recent trace of its point with the same weights.
void PlanAndMarch(int count, const double* u, const double* v, RenderContext& ctx,
                  PixelRecord* const* records, WaveRayWeights* weights,
                  const PixelRecord* const* grid, CastRays& c) {
  for (int i = 0; i < count; ++i) {
    WaveRayPlan& plan = c.plans[i];
    PlanWaveRay(u[i], v[i], ctx, *records[i], plan);
    if (weights) weights[i] = {plan.descends, plan.ownWeights, SaveOctaveWeights(ctx)};
    const PixelRecord* source = nullptr;
    if (grid && grid[i] && (!plan.descends || plan.ownWeights)) source = grid[i];
    if (plan.descends) {
      KeepPlan(plan, *records[i], c.keys[i]);
      if (!source) source = FindRecent(ctx, c.keys[i]);
    }
    c.taken[i] = source != nullptr;
    // Taken now: a recent trace's slot may be given to a ray kept while
    // the others are finished.
    if (c.taken[i]) TakeGridRecord(*source, *records[i]);
  }
  MarchRay descending[kMaxRaysTogether];
  int index[kMaxRaysTogether], n = 0;
  for (int i = 0; i < count; ++i) {
    c.marches[i] = {c.plans[i].D, c.plans[i].maxMarch, c.plans[i].weights, false, {}, {}};
    if (c.plans[i].descends && !c.taken[i]) {
      index[n] = i;
      descending[n++] = c.marches[i];
    }
  }
  if (n > 0) MarchToSurfaceTogether(c.plans[0].eye, descending, n, ctx);
  for (int j = 0; j < n; ++j) c.marches[index[j]] = descending[j];
}

// Ray i's record after its root search (a ray that took a record has it
// already).
WaveRayResult FinishCastRay(const CastRays& c, int i, const RenderContext& ctx,
                            PixelRecord& record) {
  if (c.taken[i]) return WaveRayResult{};
  const MarchRay& m = c.marches[i];
  return FinishWaveRay(c.plans[i], m.found, m.P, m.atP, ctx, record);
}

// Corners traced together whose records are finished one at a time (see
// CastRays): a bisection step's midpoint and the two midpoints the step after
// it may take, only one of which is wanted.
struct MarchedCorners {
  CastRays cast;
  PixelRecord records[kMaxRaysTogether];
};
// The first half of TraceCorners for count corners of one seed: started,
// planned in order and marched together.
void MarchCorners(int count, const float* x, const float* y, RenderContext& ctx,
                  const TileJob& job, uint32_t seed, MarchedCorners& m);
// The rest for corner i: its record as TraceCorner leaves it.
const PixelRecord& FinishCorner(MarchedCorners& m, int i, RenderContext& ctx);

}  // namespace

void CastWaveRays(int count, const double* u, const double* v, RenderContext& ctx,
                  PixelRecord* const* records, WaveRayResult* results, WaveRayWeights* weights) {
  CastRays c;
  PlanAndMarch(count, u, v, ctx, records, weights, nullptr, c);
  for (int i = 0; i < count; ++i) results[i] = FinishCastRay(c, i, ctx, *records[i]);
}

// -----------------------------------------------------------------------------
// March to surface
// -----------------------------------------------------------------------------

bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P) {
  CoarseGapState atP;
  return MarchToSurface(eye, ray, ctx, P, atP);
}

bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P,
                    CoarseGapState& atP) {
  MarchRay r{ray, ctx.maxMarch, ctx.octaveWeight, false, P, {}};
  MarchToSurfaceTogether(eye, &r, 1, ctx);
  if (r.found) {
    P = r.P;
    atP = r.atP;
  }
  return r.found;
}

void MarchToSurfaceTogether(const Vec3d& eye, MarchRay* rays, int count, const RenderContext& ctx) {
  double t0[kMaxRaysTogether], t1[kMaxRaysTogether], g0[kMaxRaysTogether], g1[kMaxRaysTogether];
  double tStep[kMaxRaysTogether];
  Vec3d at[kMaxRaysTogether] = {};
  const double* weights[kMaxRaysTogether] = {};
  double gaps[kMaxRaysTogether];
  CoarseGapState states[kMaxRaysTogether];

  // The far ends: a ray whose far end is still above the surface finds nothing.
  for (int i = 0; i < count; ++i) {
    t1[i] = rays[i].maxMarch;
    at[i] = eye + rays[i].ray * t1[i];
    weights[i] = rays[i].weights;
  }
  CoarseSurfaceGapsKept(at, count, ctx, weights, gaps, states);
  int live[kMaxRaysTogether], n = 0;
  for (int i = 0; i < count; ++i) {
    g1[i] = gaps[i];
    rays[i].found = !(g1[i] > 0);
    if (rays[i].found) live[n++] = i;
  }
  if (n == 0) return;

  // Every ray starts at the eye, straight above X = Z = 0.
  const bool eyeAtFoot = eye.x == 0 && eye.z == 0;
  for (int j = 0; j < n; ++j) {
    const int i = live[j];
    t0[i] = 0;
    if (eyeAtFoot) {
      g0[i] = CoarseSurfaceGapAtEye(eye.y, ctx, weights[i]);
    } else {
      CoarseGapState unused;
      CoarseSurfaceGapsKept(&eye, 1, ctx, &weights[i], &g0[i], &unused);
    }
  }
  const double* liveWeights[kMaxRaysTogether];
  for (int j = 0; j < n; ++j) liveWeights[j] = weights[live[j]];
  // The points and the gap states of each step stay in local arrays: written
  // to the rays and read back, they would wait for the stores in every step
  // of the search. The rays get the last step's.
  Vec3d points[kMaxRaysTogether];
  for (int step = 0; step < 5; ++step) {
    for (int j = 0; j < n; ++j) {
      const int i = live[j];
      const double t = g0[i] / (g0[i] - g1[i]) * (t1[i] - t0[i]) + t0[i];
      points[j] = eye + rays[i].ray * t;
      tStep[i] = t;
    }
    CoarseSurfaceGapsKept(points, n, ctx, liveWeights, gaps, states);
    for (int j = 0; j < n; ++j) {
      const int i = live[j];
      const double t = tStep[i], g = gaps[j];
      if (g < 0) {
        t1[i] = t;
        g1[i] = g;
      } else {
        t0[i] = t;
        g0[i] = g;
      }
    }
  }
  for (int j = 0; j < n; ++j) {
    rays[live[j]].P = points[j];
    rays[live[j]].atP = states[j];
  }
}

// -----------------------------------------------------------------------------
// Find crossing
// -----------------------------------------------------------------------------

namespace {

// The pixel's traces of FindCrossing: the class seen at pixel-relative (px, py).
int32_t TraceClass(int32_t x, int32_t y, float px, float py, RenderContext& ctx) {
  PixelRecord r;
  TraceCorner(static_cast<float>(x) + px - 1.0f, static_cast<float>(y) + py - 1.0f, ctx, r,
              *ctx.job, PixelSeed(x, y));
  return RecordClass(r);
}

// The ends of FindCrossing's segment: traced where unknown, and whether
// both show one of the two classes.
bool TraceCrossingEnds(int32_t x, int32_t y, const float p[2], const float q[2], int32_t classA,
                       int32_t classB, RenderContext& ctx, CrossingEnds& ends) {
  const uint32_t seed = PixelSeed(x, y);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  auto oneOfTwo = [&](int32_t cls) { return cls == classA || cls == classB; };

  if (ctx.renderStyle == 2 && ends.p == kUnknownClass && ends.q == kUnknownClass) {
    // Both ends traced together (the wave style). Q is wanted only when P
    // shows one of the two classes; otherwise the context's octave-weight
    // cache goes back to what P's trace alone leaves.
    PixelRecord group[2];
    WaveRayWeights after[2];
    const float xs[2] = {fx + p[0] - 1.0f, fx + q[0] - 1.0f};
    const float ys[2] = {fy + p[1] - 1.0f, fy + q[1] - 1.0f};
    const uint32_t seeds[2] = {seed, seed};
    PixelRecord* records[2] = {&group[0], &group[1]};
    TraceCorners(2, xs, ys, ctx, records, *ctx.job, seeds, after);
    ends.p = RecordClass(group[0]);
    if (!oneOfTwo(ends.p)) {
      RestoreOctaveWeights(ctx, after[0].after);
      return false;
    }
    ends.q = RecordClass(group[1]);
  }
  if (ends.p == kUnknownClass) ends.p = TraceClass(x, y, p[0], p[1], ctx);
  if (!oneOfTwo(ends.p)) return false;
  if (ends.q == kUnknownClass) ends.q = TraceClass(x, y, q[0], q[1], ctx);
  return oneOfTwo(ends.q);
}

// FindCrossing's six bisection steps from P (showing class start) to Q.
bool BisectCrossing(int32_t x, int32_t y, const float p[2], const float q[2], int32_t start,
                    int32_t classA, int32_t classB, RenderContext& ctx, float& t,
                    float point[2]) {
  const uint32_t seed = PixelSeed(x, y);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  auto oneOfTwo = [&](int32_t cls) { return cls == classA || cls == classB; };
  const bool wave = ctx.renderStyle == 2;
  const float dx = q[0] - p[0];
  const float dy = q[1] - p[1];
  float lo = 0.0f, hi = 1.0f, m = 0.5f;
  // A wave-style step's class at midpoint m: false when it is neither of
  // the two, else the half of the segment the crossing lies in.
  auto take = [&](int32_t cls) {
    if (!oneOfTwo(cls)) return false;
    (cls == start ? lo : hi) = m;
    return true;
  };
  if (!wave) {
    // The flat style traces three steps at once: the midpoint and every
    // midpoint the next two steps may take (seven points, one group of
    // octave lanes, which costs about what one point does alone), then
    // walks down the way the results lead. A flat trace leaves nothing in
    // the context, so the points not taken change nothing.
    constexpr int kLevels = 3, kNodes = 7;  // 1 + 2 + 4
    for (int round = 0; round < 2; ++round) {
      float nodeLo[kNodes], nodeHi[kNodes], mid[kNodes], px[kNodes], py[kNodes];
      float xs[kNodes], ys[kNodes];
      uint32_t seeds[kNodes];
      PixelRecord traced[kNodes];
      PixelRecord* records[kNodes];
      nodeLo[0] = lo;
      nodeHi[0] = hi;
      for (int k = 0; k < kNodes; ++k) {
        mid[k] = (nodeLo[k] + nodeHi[k]) / 2.0f;
        if (2 * k + 2 < kNodes) {
          nodeLo[2 * k + 1] = nodeLo[k];  // the class at mid differs from start
          nodeHi[2 * k + 1] = mid[k];
          nodeLo[2 * k + 2] = mid[k];  // the class at mid is start's
          nodeHi[2 * k + 2] = nodeHi[k];
        }
        px[k] = p[0] + dx * mid[k];
        py[k] = p[1] + dy * mid[k];
        xs[k] = fx + px[k] - 1.0f;
        ys[k] = fy + py[k] - 1.0f;
        seeds[k] = seed;
        records[k] = &traced[k];
      }
      TraceCorners(kNodes, xs, ys, ctx, records, *ctx.job, seeds, nullptr);
      for (int level = 0, k = 0; level < kLevels; ++level) {
        m = mid[k];
        point[0] = px[k];
        point[1] = py[k];
        const int32_t cls = RecordClass(traced[k]);
        if (!oneOfTwo(cls)) return false;
        if (cls == start) {
          lo = m;
          k = 2 * k + 2;
        } else {
          hi = m;
          k = 2 * k + 1;
        }
      }
    }
    t = m;
    return true;
  }
  if (ctx.lodSeed == seed) {
    // Two steps a round: the midpoint and both midpoints the step after it
    // may take are marched together, and only the one the first leads to
    // is finished (its normal, its record). A single ray's root search
    // waits on each gap in turn, so three in step take little longer than
    // one. With the context holding this seed's weights every trace
    // marches with them and changes nothing in the context but the march
    // length of a ray going down to the water: the round leaves the length
    // the two traces one after the other would have left, and keeps the
    // same two records for later traces.
    for (int round = 0; round < 3; ++round) {
      const float first = (lo + hi) / 2.0f;
      // [1] follows when the first shows start's class, [2] when not.
      const float mids[3] = {first, (first + hi) / 2.0f, (lo + first) / 2.0f};
      float px[3], py[3], xs[3], ys[3];
      for (int k = 0; k < 3; ++k) {
        px[k] = p[0] + dx * mids[k];
        py[k] = p[1] + dy * mids[k];
        xs[k] = fx + px[k] - 1.0f;
        ys[k] = fy + py[k] - 1.0f;
      }
      const double before = ctx.maxMarch;
      MarchedCorners marched;
      MarchCorners(3, xs, ys, ctx, *ctx.job, seed, marched);
      auto lengthAfter = [&](int k, double previous) {
        const WaveRayPlan& plan = marched.cast.plans[k];
        return plan.descends ? plan.maxMarch : previous;
      };
      m = first;
      point[0] = px[0];
      point[1] = py[0];
      ctx.maxMarch = lengthAfter(0, before);
      const int32_t firstClass = RecordClass(FinishCorner(marched, 0, ctx));
      if (!take(firstClass)) return false;
      const int next = firstClass == start ? 1 : 2;
      m = mids[next];
      point[0] = px[next];
      point[1] = py[next];
      ctx.maxMarch = lengthAfter(next, ctx.maxMarch);
      if (!take(RecordClass(FinishCorner(marched, next, ctx)))) return false;
    }
    t = m;
    return true;
  }
  // One step after the other while another seed's weights are cached: the
  // first trace takes weights of its own point.
  for (int step = 0; step < 6; ++step) {
    m = (lo + hi) / 2.0f;
    point[0] = p[0] + dx * m;
    point[1] = p[1] + dy * m;
    if (!take(TraceClass(x, y, point[0], point[1], ctx))) return false;
  }
  t = m;
  return true;
}

}  // namespace

bool FindCrossing(int32_t x, int32_t y, const float p[2], const float q[2], int32_t classA,
                  int32_t classB, RenderContext& ctx, float& t, float point[2],
                  CrossingEnds& ends) {
  if (ctx.job == nullptr) return false;
  if (!TraceCrossingEnds(x, y, p, q, classA, classB, ctx, ends)) return false;
  return BisectCrossing(x, y, p, q, ends.p, classA, classB, ctx, t, point);
}

namespace {

// One bisection of FindCrossing, stepped from outside: its next midpoint
// and what the class traced there does to it.
struct Bisection {
  float p[2] = {}, d[2] = {};
  int32_t classA = kUnknownClass, classB = kUnknownClass, start = kUnknownClass;
  float lo = 0.0f, hi = 1.0f, m = 0.5f;
  int step = 0;

  void Next(float point[2]) {
    m = (lo + hi) / 2.0f;
    point[0] = p[0] + d[0] * m;
    point[1] = p[1] + d[1] * m;
  }
  bool Take(int32_t cls) {  // false when the class is neither of the two
    if (cls != classA && cls != classB) return false;
    if (cls == start)
      lo = m;
    else
      hi = m;
    ++step;
    return true;
  }
};

}  // namespace

bool FindTwoCrossings(int32_t x, int32_t y, const float p1[2], const float q1[2], int32_t a1,
                      int32_t b1, const float p2[2], const float q2[2], int32_t a2, int32_t b2,
                      int shared, RenderContext& ctx, float& t1, float& t2) {
  float at[2];
  CrossingEnds e1, e2;
  auto shareEnd = [&] {
    switch (shared) {
      case kShareFirstP: e2.p = e1.p; break;
      case kShareFirstQ: e2.p = e1.q; break;
      case kShareSecondP: e2.q = e1.p; break;
      default: e2.q = e1.q; break;
    }
  };
  const uint32_t seed = PixelSeed(x, y);
  auto oneAfterOther = [&] {
    if (!FindCrossing(x, y, p1, q1, a1, b1, ctx, t1, at, e1)) return false;
    shareEnd();
    return FindCrossing(x, y, p2, q2, a2, b2, ctx, t2, at, e2);
  };
  if (ctx.renderStyle != 2 || ctx.job == nullptr) return oneAfterOther();

  // The second crossing's traces run in step with the first one's bisection
  // when that gives what one after the other gives. Every trace here has the
  // pixel's seed; once the context holds that seed's weights (the ends of
  // the first crossing traced), each trace marches with them, whichever
  // order, and changes nothing in the context but the march length of a ray
  // going down to the water. So the classes are the same, and the context
  // is left with the march length of the last ray that went down in the
  // order one after the other (up to the first failing trace).
  Bisection first, second;
  // The ends of the first crossing, as FindCrossing traces them first.
  if (!TraceCrossingEnds(x, y, p1, q1, a1, b1, ctx, e1)) return false;
  if (ctx.lodSeed != seed) {
    // The weights come from a later trace: one after the other.
    if (!BisectCrossing(x, y, p1, q1, e1.p, a1, b1, ctx, t1, at)) return false;
    shareEnd();
    return FindCrossing(x, y, p2, q2, a2, b2, ctx, t2, at, e2);
  }
  shareEnd();
  first.p[0] = p1[0];
  first.p[1] = p1[1];
  first.d[0] = q1[0] - p1[0];
  first.d[1] = q1[1] - p1[1];
  first.classA = a1;
  first.classB = b1;
  first.start = e1.p;
  auto inSecond = [&](int32_t c) { return c == a2 || c == b2; };
  // The second crossing's known end fails it before any trace of its own.
  const bool secondKnownP = e2.p != kUnknownClass;
  const bool secondStarts = !secondKnownP || inSecond(e2.p);

  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const double phaseMarch = ctx.maxMarch;
  double firstMarch = phaseMarch, secondMarch = phaseMarch;
  bool firstDescended = false, secondDescended = false;
  bool firstOk = true, secondOk = secondStarts, secondEnded = !secondStarts;
  int secondTraces = 0;  // the unknown end, then six midpoints
  PixelRecord records[2];
  while (true) {
    const bool takeFirst = first.step < 6;
    const bool takeSecond = !secondEnded && secondTraces < 7;
    if (!takeFirst && !takeSecond) break;
    float pts[2][2];
    int n = 0, firstAt = -1, secondAt = -1;
    if (takeFirst) {
      first.Next(pts[n]);
      firstAt = n++;
    }
    if (takeSecond) {
      if (secondTraces == 0) {
        const float* end = secondKnownP ? q2 : p2;
        pts[n][0] = end[0];
        pts[n][1] = end[1];
      } else {
        second.Next(pts[n]);
      }
      secondAt = n++;
    }
    float xs[2], ys[2];
    uint32_t seeds[2] = {seed, seed};
    PixelRecord* rp[2] = {&records[0], &records[1]};
    WaveRayWeights w[2];
    for (int i = 0; i < n; ++i) {
      xs[i] = fx + pts[i][0] - 1.0f;
      ys[i] = fy + pts[i][1] - 1.0f;
    }
    TraceCorners(n, xs, ys, ctx, rp, *ctx.job, seeds, w);
    if (takeFirst) {
      if (w[firstAt].descends) {
        firstDescended = true;
        firstMarch = w[firstAt].after.maxMarch;
      }
      at[0] = pts[firstAt][0];
      at[1] = pts[firstAt][1];
      if (!first.Take(RecordClass(records[firstAt]))) {
        firstOk = false;
        break;
      }
    }
    if (takeSecond) {
      if (w[secondAt].descends) {
        secondDescended = true;
        secondMarch = w[secondAt].after.maxMarch;
      }
      const int32_t cls = RecordClass(records[secondAt]);
      if (secondTraces == 0) {
        if (secondKnownP) e2.q = cls; else e2.p = cls;
        secondOk = inSecond(e2.p) && inSecond(e2.q);
        if (secondOk) {
          second.p[0] = p2[0];
          second.p[1] = p2[1];
          second.d[0] = q2[0] - p2[0];
          second.d[1] = q2[1] - p2[1];
          second.classA = a2;
          second.classB = b2;
          second.start = e2.p;
        }
      } else {
        secondOk = second.Take(cls);
      }
      ++secondTraces;
      if (!secondOk) secondEnded = true;
    }
  }
  // The march length one after the other would leave: the first crossing's
  // traces all come before the second one's.
  if (!firstOk) {
    ctx.maxMarch = firstDescended ? firstMarch : phaseMarch;
    return false;
  }
  ctx.maxMarch = secondDescended ? secondMarch : (firstDescended ? firstMarch : phaseMarch);
  if (!secondOk) return false;
  t1 = first.m;
  t2 = second.m;
  return true;
}

// -----------------------------------------------------------------------------
// Trace flat
// -----------------------------------------------------------------------------

static void StoreSample(PixelRecord& record, ImagePoint p) {
  record.sampleX = float(p.x);
  record.sampleY = float(p.y);
}

// Depth factor of a point v below the horizon.
static float DepthFactor(float v, const RenderContext& ctx) {
  return float((v + 0.0001 - ctx.horizonPos) / ctx.aspect);
}

namespace {

// What every flat trace of a context shares: the ripple centre's ground
// point and the factors of the settings, worked out once per batch of
// points with the same expressions a single trace uses.
constexpr int kFlatRings = 9;  // ring centres around the picked one
// The ring centres padded to whole groups of four lanes.
constexpr int kFlatRingLanes = 12;

struct FlatSetup {
  float spread;  // ground x per unit of u and depth
  float cx, cz;  // the ripple centre's ground point
  float octaves;
  float waviness;
  float invAspect;
  // The ring centres' ground points (offset plus centre); what the padding
  // lanes give is masked out.
  alignas(16) float ringX[kFlatRingLanes];
  alignas(16) float ringZ[kFlatRingLanes];
};

FlatSetup PrepareFlat(const RenderContext& ctx) {
  const ParamBlock& p = *ctx.params;
  FlatSetup s;
  s.spread = 2 * ctx.flatPerspective * ctx.altitudeScale;
  Vec2d c = MapToSpinFrame(p.xCenter, p.yCenter, ctx);
  float uc = float(c.u), vc = float(c.v);
  float dc = DepthFactor(vc, ctx);
  s.cx = s.spread * uc * 2 / dc;
  s.cz = ctx.altitudeScale / dc;
  s.octaves = FlatOctaves(p.complexityFloat);
  s.waviness = p.wavinessFloat * 0.01f;
  s.invAspect = 1 / ctx.aspect;
  for (int i = 0; i < kFlatRingLanes; ++i) {
    s.ringX[i] = i < kFlatRings ? ctx.flatRippleOffsets.x[i] + s.cx : 0.0f;
    s.ringZ[i] = i < kFlatRings ? ctx.flatRippleOffsets.z[i] + s.cz : 0.0f;
  }
  return s;
}

// The ground point of a water point (u, v) at depth factor d.
inline void FlatGround(float u, float d, const FlatSetup& s, const RenderContext& ctx, float& px,
                       float& pz) {
  px = s.spread * u * 2 / d;
  pz = ctx.altitudeScale / d;
}

// A point above the offset line sees the image itself.
void TraceFlatAbove(float u, float v, const RenderContext& ctx, PixelRecord& record) {
  record.kind = kRecordFlatAbove;
  record.mix = 1.0f;
  StoreSample(record, ToImage(u, v, ctx));
}

// The rest of a water point's trace once its wave displacement (wx, wz) is
// known: the rings, the mirrored sample and the reflection's weight.
void FinishFlatWater(float u, float v, float d, float px, float pz, float wx, float wz,
                     const FlatSetup& s, const RenderContext& ctx, PixelRecord& record) {
  const ParamBlock& p = *ctx.params;
  float mirror = 2 * ctx.offsetPos - v;
  wx *= s.waviness;
  wz *= s.waviness;

  float rx = 0, rz = 0;
  if (ctx.rippleSpan > 0) {
    // The squared distances to the ring centres, four lanes at a time with
    // the scalar operations; the rings a point lies inside then add up in
    // their order.
    alignas(16) float dist2[kFlatRingLanes];
    uint32_t inside = 0;
#if defined(__SSE4_1__)
    const __m128 x4 = _mm_set1_ps(px), z4 = _mm_set1_ps(pz);
    const __m128 inv4 = _mm_set1_ps(ctx.invRippleSpan), one4 = _mm_set1_ps(1.0f);
    for (int i = 0; i < kFlatRingLanes; i += 4) {
      const __m128 ex = _mm_mul_ps(_mm_sub_ps(x4, _mm_load_ps(s.ringX + i)), inv4);
      const __m128 ez = _mm_mul_ps(_mm_sub_ps(z4, _mm_load_ps(s.ringZ + i)), inv4);
      const __m128 e2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ez, ez));
      _mm_store_ps(dist2 + i, e2);
      inside |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(e2, one4))) << i;
    }
#else
    for (int i = 0; i < kFlatRings; ++i) {
      float ex = (px - s.ringX[i]) * ctx.invRippleSpan;
      float ez = (pz - s.ringZ[i]) * ctx.invRippleSpan;
      dist2[i] = ex * ex + ez * ez;
      if (dist2[i] < 1) inside |= 1u << i;
    }
#endif
    inside &= (1u << kFlatRings) - 1;
    for (; inside != 0; inside &= inside - 1) {
      float e = std::sqrt(dist2[__builtin_ctz(inside)]);
      float phase = e * 3.1415927f * ctx.rippleFrequency;
      float edge = (1 - e) * 0.7f;
      float a = edge * edge * 2.0408163f;
      rx = float(rx + std::sin(double(phase)) * a * ctx.ringHeight);
      rz = float(rz + std::cos(double(phase)) * a * ctx.ringHeight);
    }
  }

  float X = u + (rx + wx) * d;
  float Z = (rz + wz) * d;
  float Y = mirror + Z;
  if (Y > ctx.offsetPos) Y = ctx.offsetPos - (Y - ctx.offsetPos);

  // Brightness ramp of the reflection down the water.
  const float invAspect = s.invAspect;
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

}  // namespace

void TraceFlat(float u, float v, const RenderContext& ctx, PixelRecord& record) {
  PixelRecord* records[1] = {&record};
  TraceFlatPoints(1, &u, &v, ctx, records);
}

void TraceFlatPoints(int count, const float* u, const float* v, const RenderContext& ctx,
                     PixelRecord* const* records) {
  const FlatSetup s = PrepareFlat(ctx);
  // The water points' ground points, gathered for the octave loop.
  float d[kMaxFlatPoints], px[kMaxFlatPoints], pz[kMaxFlatPoints];
  float wx[kMaxFlatPoints] = {}, wz[kMaxFlatPoints] = {};
  int index[kMaxFlatPoints];
  int water = 0;
  for (int i = 0; i < count; ++i) {
    if (v[i] <= ctx.offsetPos) {
      TraceFlatAbove(u[i], v[i], ctx, *records[i]);
      continue;
    }
    index[water] = i;
    d[water] = DepthFactor(v[i], ctx);
    FlatGround(u[i], d[water], s, ctx, px[water], pz[water]);
    ++water;
  }
  if (water == 0) return;
  // The octave loop is the flat style's long work: a stopped batch skips it
  // (its pixels are thrown away).
  if (!BatchCancelled()) FlatWavesBatch(water, px, pz, s.octaves, *ctx.noise, wx, wz);
  for (int k = 0; k < water; ++k) {
    const int i = index[k];
    FinishFlatWater(u[i], v[i], d[k], px[k], pz[k], wx[k], wz[k], s, ctx, *records[i]);
  }
}

// -----------------------------------------------------------------------------
// Trace wave
// -----------------------------------------------------------------------------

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

namespace {

// The rest of a wave trace after the cast, for ray i: the record mapped to
// the image and kept for the traces of the same point to come.
void FinishWaveTrace(const CastRays& c, int i, RenderContext& ctx, PixelRecord& record) {
  const WaveRayResult ray = FinishCastRay(c, i, ctx, record);
  if (c.taken[i]) return;
  MapWaveRay(ray, ctx, record);
  CentresAhead* a = ctx.centresAhead;
  if (a && Descends(record)) KeepRecent(*a, c.keys[i], record);
}

}  // namespace

void TraceWaves(int count, const double* u, const double* v, RenderContext& ctx,
                PixelRecord* const* records, WaveRayWeights* weights) {
  CastRays c;
  PlanAndMarch(count, u, v, ctx, records, weights, nullptr, c);
  for (int i = 0; i < count; ++i) FinishWaveTrace(c, i, ctx, *records[i]);
}

// -----------------------------------------------------------------------------
// Trace corner
// -----------------------------------------------------------------------------

namespace {

// Zeroes every byte of a record. A library memset of this size becomes a
// string store, whose start-up costs more than the stores themselves; the
// grid clears one record per traced corner.
inline void ClearRecord(PixelRecord& record) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
  constexpr size_t kWhole = sizeof(PixelRecord) / 16 * 16;
#if defined(__SSE4_1__)
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < kWhole; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), zero);
#else
  std::memset(bytes, 0, kWhole);
#endif
  if constexpr (kWhole < sizeof(PixelRecord))
    std::memset(bytes + kWhole, 0, sizeof(PixelRecord) - kWhole);
}

// Steps of TraceCorner before and after the tracer.
Vec2d StartCorner(float x, float y, const RenderContext& ctx, PixelRecord& record,
                  const TileJob& job, uint32_t seed) {
  // Sample position to full-size image pixels, then to the 0..1 range.
  const TiledImage& image = *job.sourceImage;
  float xs = float(ctx.previewScale) * x + float(ctx.panX) + 0.5f;
  float ys = float(ctx.previewScale) * y + float(ctx.panY) + 0.5f;
  float xn = (2 * xs + 1) * image.aspect[2];
  float yn = (2 * ys + 1) * image.aspect[3];

  ClearRecord(record);  // grids may come from uncleared memory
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

namespace {

// How far back ReusableGridRecord looks for the ray traced before a record.
constexpr int kLookBack = 8;

// The record of the job's grid traced at the sample position (x, y), when
// it holds what a trace there gives with the ray's own octave weights: its
// ray did not go down to the water, or it computed its weights itself (the
// last ray before it in the grid's order that went down, and so left its
// seed as lodSeed, had another seed). Null otherwise.
const PixelRecord* ReusableGridRecord(float x, float y, const RenderContext& ctx) {
  if (ctx.renderStyle != 2 || !ctx.records || !ctx.job) return nullptr;
  if (!(std::fabs(x) < 1e9f && std::fabs(y) < 1e9f)) return nullptr;
  if (x != std::floor(x) || y != std::floor(y)) return nullptr;
  const int32_t X = int32_t(x), Y = int32_t(y);
  const PixelRecord* r = GridRecord(ctx, X, Y);
  if (!r || r->seed != PixelSeed(X, Y)) return nullptr;
  if (r->kind != kRecordWaveHit && r->kind != kRecordNoWater) return nullptr;
  if (!Descends(*r)) return r;
  for (const PixelRecord* before = r - 1; before >= ctx.records && r - before <= kLookBack;
       --before) {
    if (Descends(*before)) return before->seed != r->seed ? r : nullptr;
  }
  return nullptr;
}

// The wave style's corners up to their records: each started, and their
// rays planned and marched together, taking grid records for traces at grid
// positions when takeGrid is set (the grid must be traced then).
void StartWaveCorners(int count, const float* x, const float* y, RenderContext& ctx,
                      PixelRecord* const* records, const TileJob& job, const uint32_t* seed,
                      WaveRayWeights* weights, bool takeGrid, CastRays& cast) {
  double u[kMaxRaysTogether] = {}, v[kMaxRaysTogether] = {};
  const PixelRecord* grid[kMaxRaysTogether] = {};
  bool anyGrid = false;
  for (int i = 0; i < count; ++i) {
    if (takeGrid && &job == ctx.job) {
      grid[i] = ReusableGridRecord(x[i], y[i], ctx);
      anyGrid = anyGrid || grid[i];
    }
    const Vec2d s = StartCorner(x[i], y[i], ctx, *records[i], job, seed[i]);
    u[i] = s.u;
    v[i] = s.v;
  }
  PlanAndMarch(count, u, v, ctx, records, weights, anyGrid ? grid : nullptr, cast);
}

// TraceCorners, taking grid records for traces at grid positions when
// takeGrid is set (the grid must be traced then).
void TraceCornersTaking(int count, const float* x, const float* y, RenderContext& ctx,
                        PixelRecord* const* records, const TileJob& job, const uint32_t* seed,
                        WaveRayWeights* weights, bool takeGrid) {
  if (ctx.renderStyle != 2) {
    for (int first = 0; first < count; first += kMaxFlatPoints) {
      const int n = std::min(count - first, kMaxFlatPoints);
      float u[kMaxFlatPoints], v[kMaxFlatPoints];
      for (int i = 0; i < n; ++i) {
        Vec2d s = StartCorner(x[first + i], y[first + i], ctx, *records[first + i], job,
                              seed[first + i]);
        u[i] = float(s.u);
        v[i] = float(s.v);
      }
      TraceFlatPoints(n, u, v, ctx, records + first);
      for (int i = 0; i < n; ++i) EndCorner(*records[first + i]);
    }
    return;
  }
  // Rays go together at most kMaxRaysTogether at a time (a group's arrays
  // hold no more); a longer list is traced group after group.
  for (int first = 0; first < count; first += kMaxRaysTogether) {
    const int n = std::min(count - first, kMaxRaysTogether);
    CastRays cast;
    StartWaveCorners(n, x + first, y + first, ctx, records + first, job, seed + first,
                     weights ? weights + first : nullptr, takeGrid, cast);
    for (int i = 0; i < n; ++i) {
      FinishWaveTrace(cast, i, ctx, *records[first + i]);
      EndCorner(*records[first + i]);
    }
  }
}

void MarchCorners(int count, const float* x, const float* y, RenderContext& ctx,
                  const TileJob& job, uint32_t seed, MarchedCorners& m) {
  PixelRecord* records[kMaxRaysTogether];
  uint32_t seeds[kMaxRaysTogether];
  for (int i = 0; i < count; ++i) {
    records[i] = &m.records[i];
    seeds[i] = seed;
  }
  StartWaveCorners(count, x, y, ctx, records, job, seeds, nullptr, true, m.cast);
}

const PixelRecord& FinishCorner(MarchedCorners& m, int i, RenderContext& ctx) {
  FinishWaveTrace(m.cast, i, ctx, m.records[i]);
  EndCorner(m.records[i]);
  return m.records[i];
}

}  // namespace

void TraceCorner(float x, float y, RenderContext& ctx, PixelRecord& record, const TileJob& job,
                 uint32_t seed) {
  PixelRecord* records[1] = {&record};
  TraceCornersTaking(1, &x, &y, ctx, records, job, &seed, nullptr, true);
}

void TraceCorners(int count, const float* x, const float* y, RenderContext& ctx,
                  PixelRecord* const* records, const TileJob& job, const uint32_t* seed,
                  WaveRayWeights* weights) {
  TraceCornersTaking(count, x, y, ctx, records, job, seed, weights, true);
}

int TraceCornersUntil(int count, const float* x, const float* y, RenderContext& ctx,
                      PixelRecord* const* records, const TileJob& job, uint32_t seed,
                      StopAfter stop, const void* argument) {
  if (ctx.renderStyle != 2 || ctx.lodSeed != seed || count < 2) {
    // One after the other: a trace with another seed's weights cached takes
    // weights of its own point, and changes the context for the next.
    for (int i = 0; i < count; ++i) {
      TraceCorner(x[i], y[i], ctx, *records[i], job, seed);
      if (stop(i, *records[i], argument)) return i + 1;
    }
    return count;
  }
  // Every trace marches with the cached weights and changes nothing in the
  // context but the march length of a ray going down to the water; the
  // length left is that of the last such ray up to the stop.
  uint32_t seeds[kMaxRaysTogether];
  for (int i = 0; i < count; ++i) seeds[i] = seed;
  const double before = ctx.maxMarch;
  CastRays cast;
  StartWaveCorners(count, x, y, ctx, records, job, seeds, nullptr, true, cast);
  double length = before;
  for (int i = 0; i < count; ++i) {
    if (cast.plans[i].descends) length = cast.plans[i].maxMarch;
    FinishWaveTrace(cast, i, ctx, *records[i]);
    EndCorner(*records[i]);
    if (stop(i, *records[i], argument)) {
      ctx.maxMarch = length;
      return i + 1;
    }
  }
  ctx.maxMarch = length;
  return count;
}

// -----------------------------------------------------------------------------
// Trace job grid
// -----------------------------------------------------------------------------

void TraceJobGrid(const TileJob& job, RenderContext& ctx) {
  if (!ctx.records) return;
  const IRect& r = job.grid.jobRect;
  int64_t columns = int64_t(r.right) - r.left + 2;
  PixelRecord* row = ctx.records;
  // Four corners at a time, their rays cast together; the flat style's
  // corners eight at a time, their octave loops in step.
  static_assert(kMaxFlatPoints >= kMaxRaysTogether);
  const int together = ctx.renderStyle != 2 ? kMaxFlatPoints : kMaxRaysTogether;
  for (int32_t y = r.top - 1; y <= r.bottom; ++y, row += columns) {
    for (int32_t x = r.left - 1; x <= r.right; x += together) {
      const int n = r.right - x + 1 < together ? r.right - x + 1 : together;
      PixelRecord* record = row + (x - (r.left - 1));
      float xs[kMaxFlatPoints], ys[kMaxFlatPoints];
      PixelRecord* group[kMaxFlatPoints];
      uint32_t seeds[kMaxFlatPoints];
      for (int i = 0; i < n; ++i) {
        xs[i] = float(x + i);
        ys[i] = float(y);
        group[i] = record + i;
        seeds[i] = PixelSeed(x + i, y);
      }
      TraceCornersTaking(n, xs, ys, ctx, group, job, seeds, nullptr, false);
    }
  }
}

// -----------------------------------------------------------------------------
// Centres ahead
// -----------------------------------------------------------------------------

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
  static_assert(kMaxFlatPoints >= kMaxRaysTogether);
  const bool flat = ctx.renderStyle != 2;
  const int capacity = flat ? kMaxFlatPoints : kMaxRaysTogether;
  float xs[kMaxFlatPoints], ys[kMaxFlatPoints];
  uint32_t seeds[kMaxFlatPoints];
  PixelRecord* records[kMaxFlatPoints];
  for (; x < right && ahead.count < capacity; ++x) {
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
  if (flat) {
    // A flat trace leaves nothing in the context.
    TraceCorners(ahead.count, xs, ys, ctx, records, job, seeds, nullptr);
    return;
  }
  const OctaveWeightCache before = SaveOctaveWeights(ctx);
  TraceCorners(ahead.count, xs, ys, ctx, records, job, seeds, ahead.weights);
  RestoreOctaveWeights(ctx, before);
}

bool TakeCentreAhead(int32_t x, int32_t y, RenderContext& ctx, PixelRecord& centre) {
  CentresAhead* ahead = ctx.centresAhead;
  if (!ahead || ahead->y != y) return false;
  for (int i = 0; i < ahead->count; ++i) {
    if (ahead->x[i] != x) continue;
    if (ctx.renderStyle != 2) {
      ahead->x[i] = INT32_MIN;  // taken once
      centre = ahead->records[i];
      return true;
    }
    const WaveRayWeights& w = ahead->weights[i];
    ahead->x[i] = INT32_MIN;  // taken once
    if (w.descends && !(w.ownWeights && PixelSeed(x, y) != ctx.lodSeed)) return false;
    centre = ahead->records[i];
    if (w.descends) RestoreOctaveWeights(ctx, w.after);
    return true;
  }
  return false;
}
