// The pixel loop: render job, shade job, corner and sub-pixel samples,
// supersampling, edges and preview overlays.
#include "water/PixelLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"
#include "water/PixelRecord.h"
#include "water/Sampling.h"
#include "water/Scene.h"
#include "water/Shading.h"
#include "water/TileJob.h"
#include "water/Trace.h"

// -----------------------------------------------------------------------------
// Render job
// -----------------------------------------------------------------------------

RenderContext* CreateRenderContext() { return new (std::nothrow) RenderContext{}; }

void DestroyRenderContext(RenderContext* ctx) { delete ctx; }

bool DeriveBatchContext(RenderContext& ctx, TiledImage* sourceImage, PluginGlobals* g) {
  if (!gParams) return false;
  ctx.sourceImage = sourceImage;

  // The size of the image being reflected: the main source image (the filter
  // rectangle), or for an offline render the picture at the offline image's
  // size that its jobs read.
  float width = 0, height = 0;
  if (sourceImage) {
    width = float(sourceImage->width[0]);
    height = float(sourceImage->height[0]);
  } else if (g) {
    width = float(g->offlineRect.right - g->offlineRect.left);
    height = float(g->offlineRect.bottom - g->offlineRect.top);
  }
  SetContextImageSize(ctx, std::max(width, 1.0f), std::max(height, 1.0f));

  ctx.fixedLod = 0;
  ctx.useFixedLod = 0;
  ctx.sampleBlur = 0;
  ctx.sampleHit = 0;
  std::fill(ctx.sampleFootprint, ctx.sampleFootprint + 4, 0.0f);
  ctx.quality = 20;
  ctx.flatStyle = 0;

  // The main image reflects with address mode 2 as well; written only when
  // it differs, so that later jobs do not write while workers read it.
  if (g && g->sourceImage.addressMode != 2) g->sourceImage.addressMode = 2;

  static const NoiseTables kNoNoise{};
  const NoiseTables& noise = g && g->workingBlock ? g->workingBlock->noise : kNoNoise;
  DeriveScene(*gParams, noise, ctx);
  return true;
}

void PrepareRenderContext(TileJob& job) {
  RenderContext* ctx = job.context;
  if (!ctx || !gParams) return;
  ctx->job = &job;
  DeriveBatchContext(*ctx, job.sourceImage, job.globals ? job.globals : gGlobals);
}

void BindBatchContext(TileJob& job, const RenderContext& batch) {
  RenderContext* ctx = job.context;
  if (!ctx) return;
  PixelRecord* records = ctx->records;
  BufferID recordBuffer = ctx->recordBuffer;
  *ctx = batch;
  ctx->records = records;
  ctx->recordBuffer = recordBuffer;
  ctx->job = &job;
}

void RenderJobWork(TileJob& job) {
  RenderContext* ctx = job.context;
  if (!ctx || !ctx->records || !job.sourceImage) return;
  TraceJobGrid(job, *ctx);
  ShadeJob(job);
}

// -----------------------------------------------------------------------------
// Shade job
// -----------------------------------------------------------------------------

void ShadeJob(TileJob& job) {
  RenderContext* context = job.context;
  if (context == nullptr || context->records == nullptr || context->sourceImage == nullptr ||
      context->params == nullptr)
    return;
  RenderContext& ctx = *context;
  const ParamBlock& params = *ctx.params;
  const bool preview = params.renderTarget == kTargetPreview;

  int mode = kShadeFinal;
  if (preview) mode = ctx.renderStyle == 2 ? kShadeWavePreview : kShadeFlatPreview;

  const WorkingBlock* working = job.globals != nullptr ? job.globals->workingBlock : nullptr;
  const ShadeSetup setup = PrepareShadeSetup(ctx, FloatOutput(params, gFilterRecord, working));

  const IRect& r = job.grid.jobRect;
  PixelShade shade;
  // The final pass traces pixel centres ahead, four at a time (the flat
  // style eight).
  CentresAhead ahead;
  ahead.y = INT32_MIN;
  ahead.lastX = INT32_MIN;
  ahead.count = 0;
  const bool traceAhead = mode == kShadeFinal;
  // The wave style's kept rays and samples, emptied for this job; without
  // the tables (no memory for them) every ray and sample is traced.
  const bool memo = traceAhead && ctx.renderStyle == 2;
  ahead.recent = memo ? ctx.recentTraces : nullptr;
  ahead.samples = memo ? ctx.keptSamples : nullptr;
  if (ahead.recent) {
    std::memset(ahead.recent->filled, 0, sizeof ahead.recent->filled);
    std::memset(ahead.recent->older, 0, sizeof ahead.recent->older);
  }
  if (ahead.samples) *ahead.samples = KeptSamples{};
  if (traceAhead) ctx.centresAhead = &ahead;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      if (traceAhead && (ahead.y != y || x > ahead.lastX))
        TraceCentresAhead(x, y, r.right, ctx, job, ahead);
      ShadePixel(x, y, ctx, setup, mode, shade);
      for (float& c : shade.colour)
        if (std::isnan(c)) c = 0.0f;
      bool guide = false;
      if (preview) {
        const float before[4] = {shade.colour[0], shade.colour[1], shade.colour[2], shade.colour[3]};
        DrawPreviewOverlays(x, y, ctx, shade.colour);
        guide = std::memcmp(before, shade.colour, sizeof before) != 0;
      }
      PixelRecord* record = GridRecord(ctx, x, y);
      for (int i = 0; i < 4; ++i) record->colour[i] = shade.colour[i];
      record->showsPicture = shade.sampleCount > 0 && shade.waterSamples == 0 && !guide;
    }
  }
  ctx.centresAhead = nullptr;
}

// -----------------------------------------------------------------------------
// Corner sample
// -----------------------------------------------------------------------------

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

// -----------------------------------------------------------------------------
// Sub sample
// -----------------------------------------------------------------------------

namespace {

bool CacheIsEmpty(const FootprintCache& cache) {
  for (int32_t k : cache.key)
    if (k != kFootprintCacheFree) return false;
  return true;
}

// Keeps an estimate in the first free slot, if there is one.
void KeepFootprint(FootprintCache& cache, int32_t key, const Footprint& f) {
  for (int i = 0; i < 4; ++i) {
    if (cache.key[i] == kFootprintCacheFree) {
      cache.key[i] = key;
      cache.footprint[i] = f;
      return;
    }
  }
}

// A sub-sample's lookup once its footprint is known.
void LookUpSample(Footprint footprint, const PixelRecord& record, RenderContext& ctx, float out[4]) {
  if (ctx.sampleHit) footprint = MergeFootprint(FootprintFromArray(ctx.sampleFootprint), footprint);
  FilteredLookup(footprint, record.sampleX, record.sampleY, kFootprintBoth, *ctx.sourceImage, ctx,
                 out);
}

Footprint CachedFootprint(float xs, float ys, const PixelRecord& record, RenderContext& ctx,
                          FootprintCache& cache) {
  const int32_t key = RecordClass(record);
  for (int i = 0; i < 4; ++i)
    if (cache.key[i] == key) return cache.footprint[i];
  const Footprint f = EstimateFootprint(xs, ys, record, ctx);
  KeepFootprint(cache, key, f);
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
  const uint32_t seed = PixelSeed(TruncToInt32(xs), TruncToInt32(ys));
  Footprint footprint;
  if (ctx.renderStyle == 2 && CacheIsEmpty(cache)) {
    // Nothing cached yet, so a sample that can be looked up estimates its
    // footprint, and its first two neighbours are traced right after it:
    // all three go together, in that order, which leaves the records and
    // the context as one after the other does. A sample that cannot be
    // looked up puts the weight cache back to what its own trace left.
    FirstNeighbours first;
    float px[3] = {xs}, py[3] = {ys};
    FirstNeighbourPoints(xs, ys, px + 1, py + 1);
    const uint32_t seeds[3] = {seed, seed, seed};
    PixelRecord* const records[3] = {&record, &first.records[0], &first.records[1]};
    WaveRayWeights weights[3];
    TraceCorners(3, px, py, ctx, records, *ctx.job, seeds, weights);
    if (!BeginSample(ctx, record, false, out)) {
      RestoreOctaveWeights(ctx, weights[0].after);
      return;
    }
    first.weights[0] = weights[1];
    first.weights[1] = weights[2];
    footprint = EstimateFootprint(xs, ys, record, ctx, first);
    KeepFootprint(cache, RecordClass(record), footprint);
  } else {
    TraceCorner(xs, ys, ctx, record, *ctx.job, seed);
    if (!BeginSample(ctx, record, false, out)) return;
    footprint = CachedFootprint(xs, ys, record, ctx, cache);
  }
  LookUpSample(footprint, record, ctx, out);
}

namespace {

// SubSample at (xs, ys) after its own trace into record (see SubSamples).
void SubSampleTraced(float xs, float ys, RenderContext& ctx, FootprintCache& cache, float out[4],
                     PixelRecord& record) {
  if (!BeginSample(ctx, record, false, out)) return;
  const Footprint footprint = CachedFootprint(xs, ys, record, ctx, cache);
  LookUpSample(footprint, record, ctx, out);
}

}  // namespace

int SubSamples(int32_t x, int32_t y, int count, const float* px, const float* py,
               RenderContext& ctx, const ShadeSetup& setup, FootprintCache& cache,
               float (*out)[4], PixelRecord* records) {
  if (count > kMaxRaysTogether) count = kMaxRaysTogether;
  const bool together = count > 1 && ctx.renderStyle == 2 && ctx.job != nullptr &&
                        ctx.sourceImage != nullptr && !CacheIsEmpty(cache);
  float xs[kMaxRaysTogether], ys[kMaxRaysTogether];
  uint32_t seeds[kMaxRaysTogether];
  int n = 0;
  for (; together && n < count; ++n) {
    xs[n] = static_cast<float>(x) + px[n] - 1.0f;
    ys[n] = static_cast<float>(y) + py[n] - 1.0f;
    seeds[n] = PixelSeed(TruncToInt32(xs[n]), TruncToInt32(ys[n]));
    if (seeds[n] != ctx.lodSeed) break;
  }
  if (n < 2) {
    SubSample(x, y, px[0], py[0], ctx, cache, out[0], records[0]);
    ShadeSample(out[0], ctx, records[0], setup);
    return 1;
  }
  // The samples' own rays go down together, before the estimates and
  // lookups of the first ones. With the context's weights those of the
  // samples' seed, no plan computes weights, so every trace is the trace one
  // after the other makes and the samples look up what they would; only the
  // march length each estimate starts from is put back to what one after
  // the other leaves there (its own ray's, if it went down, else the one
  // before), and the context ends with the last one's.
  PixelRecord* group[kMaxRaysTogether];
  for (int k = 0; k < n; ++k) group[k] = &records[k];
  WaveRayWeights weights[kMaxRaysTogether];
  double march = ctx.maxMarch;
  TraceCorners(n, xs, ys, ctx, group, *ctx.job, seeds, weights);
  for (int k = 0; k < n; ++k) {
    if (weights[k].descends) march = weights[k].after.maxMarch;
    ctx.maxMarch = march;
    SubSampleTraced(xs[k], ys[k], ctx, cache, out[k], records[k]);
    ShadeSample(out[k], ctx, records[k], setup);
    march = ctx.maxMarch;
  }
  return n;
}

// -----------------------------------------------------------------------------
// Kept samples
// -----------------------------------------------------------------------------

namespace {

// Why a kept sample is exact: a single sample is SubSample and ShadeSample
// at (xs, ys), every trace in it with seed. When the context's lodSeed is
// not seed on entry, the first ray that goes down to the water computes the
// octave weights at its own point, and every later ray takes those; rays
// before it leave the cache alone. So the record, its footprint estimate,
// the lookup and the shading depend on (xs, ys, seed) alone, as does what
// they leave in the context: the sample state BeginSample copies from the
// record, the level the lookup chose, and the weight cache after the last
// trace (or the cache as it was, when no ray went down). Grid records and
// recent traces a trace may take are bit for bit what it would compute.

inline uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline KeptSample& KeptSlot(KeptSamples& kept, float xs, float ys, uint32_t seed) {
  const uint32_t h = FloatBits(xs) * 0x9E3779B1u ^ FloatBits(ys) * 0x85EBCA77u ^ seed;
  return kept.entry[(h ^ (h >> 15)) % KeptSamples::kSize];
}

inline bool SameKey(const KeptSample& e, float xs, float ys, uint32_t seed) {
  return e.used && FloatBits(e.xs) == FloatBits(xs) && FloatBits(e.ys) == FloatBits(ys) &&
         e.seed == seed;
}

// What the kept sample's trace left in the context, left there again.
void TakeKeptSample(const KeptSample& e, RenderContext& ctx) {
  if (e.began) {
    ctx.sampleBlur = e.sampleBlur;
    ctx.sampleHit = e.sampleHit;
    for (int i = 0; i < 4; ++i) ctx.sampleFootprint[i] = e.sampleFootprint[i];
    ctx.jitter = 0;
    ctx.useFixedLod = 0;
  }
  if (e.looked) ctx.fixedLod = e.fixedLod;
  if (e.descended) RestoreOctaveWeights(ctx, e.after);
}

void KeepSample(KeptSample& e, float xs, float ys, uint32_t seed, const float c[4],
                const PixelRecord& traced, const RenderContext& ctx) {
  e.used = true;
  e.xs = xs;
  e.ys = ys;
  e.seed = seed;
  e.keepsPicture = KeepsPicture(traced);
  e.began = (traced.kind & 31) >= 2;
  e.looked = e.began && !std::isnan(traced.sampleX) && !std::isnan(traced.sampleY);
  e.descended = ctx.lodSeed == seed;
  for (int i = 0; i < 4; ++i) e.colour[i] = c[i];
  e.sampleBlur = ctx.sampleBlur;
  e.sampleHit = ctx.sampleHit;
  for (int i = 0; i < 4; ++i) e.sampleFootprint[i] = ctx.sampleFootprint[i];
  e.fixedLod = ctx.fixedLod;
  e.after = SaveOctaveWeights(ctx);
}

// One traced sample at pixel-relative (px, py), shaded; from the table when
// the same sample was kept, else traced (and kept when it can be).
void SingleSample(int32_t x, int32_t y, float px, float py, RenderContext& ctx,
                  const ShadeSetup& setup, FootprintCache& cache, PixelRecord& traced,
                  float c[4], bool& keepsPicture) {
  KeptSamples* kept = ctx.centresAhead ? ctx.centresAhead->samples : nullptr;
  if (kept == nullptr || ctx.job == nullptr || ctx.sourceImage == nullptr ||
      ctx.renderStyle != 2) {
    SubSample(x, y, px, py, ctx, cache, c, traced);
    ShadeSample(c, ctx, traced, setup);
    keepsPicture = KeepsPicture(traced);
    return;
  }
  // As SubSample places and seeds it.
  const float xs = static_cast<float>(x) + px - 1.0f;
  const float ys = static_cast<float>(y) + py - 1.0f;
  const uint32_t seed = PixelSeed(TruncToInt32(xs), TruncToInt32(ys));
  const bool ownWeights = ctx.lodSeed != seed;
  KeptSample& slot = KeptSlot(*kept, xs, ys, seed);
  if (ownWeights && SameKey(slot, xs, ys, seed)) {
    for (int i = 0; i < 4; ++i) c[i] = slot.colour[i];
    keepsPicture = slot.keepsPicture;
    TakeKeptSample(slot, ctx);
    return;
  }
  SubSample(x, y, px, py, ctx, cache, c, traced);
  ShadeSample(c, ctx, traced, setup);
  keepsPicture = KeepsPicture(traced);
  if (ownWeights) KeepSample(slot, xs, ys, seed, c, traced, ctx);
}

}  // namespace

// -----------------------------------------------------------------------------
// Supersample
// -----------------------------------------------------------------------------

void Supersample(int32_t x, int32_t y, float baseX, float baseY, RenderContext& ctx,
                 const ShadeSetup& setup, int subMode, PixelShade& out) {
  int32_t iMin = 0, iMax = 0, jMin = 0, jMax = 0;
  if (subMode == kSuperGrid) {
    switch (out.edgeFlags) {
      case kEdgeAcross:
        iMin = -8;
        iMax = 8;
        break;
      case kEdgeDown:
        jMin = -8;
        jMax = 8;
        break;
      case kEdgeAcross | kEdgeDown:
        iMin = jMin = -2;
        iMax = jMax = 2;
        break;
      default:
        break;
    }
  }
  const float iSpan = static_cast<float>(iMax - iMin);
  const float jSpan = static_cast<float>(jMax - jMin);

  FootprintCache cache;
  ClearFootprintCache(cache);

  float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t count = 0;
  PixelRecord traced;
  for (int32_t j = jMin; j <= jMax; ++j) {
    const float sj = jSpan > 0.0f ? static_cast<float>(j) / jSpan : 0.0f;
    for (int32_t i = iMin; i <= iMax; ++i) {
      const float si = iSpan > 0.0f ? static_cast<float>(i) / iSpan : 0.0f;
      float c[4];
      if (subMode == kSuperJitteredCorner) {
        CornerSample(x, y, ctx, true, c);
        const PixelRecord* corner = GridRecord(ctx, x, y);
        if (corner) ShadeSample(c, ctx, *corner, setup);
        if (!corner || !KeepsPicture(*corner)) ++out.waterSamples;
      } else if (subMode == kSuperSingle) {
        bool keepsPicture;
        SingleSample(x, y, baseX + si, baseY + sj, ctx, setup, cache, traced, c, keepsPicture);
        if (!keepsPicture) ++out.waterSamples;
      } else {
        // The grid's samples along a row, up to four at a time.
        float pxs[kMaxRaysTogether], pys[kMaxRaysTogether];
        const int left = std::min<int>(iMax - i + 1, kMaxRaysTogether);
        for (int k = 0; k < left; ++k) {
          const float sk = iSpan > 0.0f ? static_cast<float>(i + k) / iSpan : 0.0f;
          pxs[k] = baseX + sk;
          pys[k] = baseY + sj;
        }
        float cs[kMaxRaysTogether][4];
        PixelRecord group[kMaxRaysTogether];
        const int n = SubSamples(x, y, left, pxs, pys, ctx, setup, cache, cs, group);
        for (int k = 0; k < n; ++k) {
          if (!KeepsPicture(group[k])) ++out.waterSamples;
          const float* ck = cs[k];
          sum[0] += ck[0] * ck[3];
          sum[1] += ck[1] * ck[3];
          sum[2] += ck[2] * ck[3];
          sum[3] += ck[3];
          ++count;
        }
        i += n - 1;
        continue;
      }
      sum[0] += c[0] * c[3];
      sum[1] += c[1] * c[3];
      sum[2] += c[2] * c[3];
      sum[3] += c[3];
      ++count;
    }
  }

  if (sum[3] > 0.0f) {
    out.colour[0] = sum[0] / sum[3];
    out.colour[1] = sum[1] / sum[3];
    out.colour[2] = sum[2] / sum[3];
    out.colour[3] = sum[3] / static_cast<float>(count);
  } else {
    for (int k = 0; k < 4; ++k) out.colour[k] = sum[k];
  }
  out.sampleCount = count;
}

// -----------------------------------------------------------------------------
// Classify corners
// -----------------------------------------------------------------------------

int ClassifyCorners(const PixelShade& shade) {
  const int a = shade.cornerClass[kCornerTopLeft];
  const int b = shade.cornerClass[kCornerTopRight];
  const int c = shade.cornerClass[kCornerBottomLeft];
  const int d = shade.cornerClass[kCornerBottomRight];
  if (a == b && b == c && c == d) return 0;
  if (a == b && c == d) return 1;  // a != c here
  if (a == c && b == d) return 2;  // a != b here
  if (b == c && c == d) return 3;
  if (a == c && c == d) return 4;
  if (a == b && b == d) return 5;
  if (a == b && b == c) return 6;
  return 7;
}

// -----------------------------------------------------------------------------
// Blend coverage
// -----------------------------------------------------------------------------

void BlendCoverage(const float c1[4], const float c2[4], float w, float out[4]) {
  const float a = (1.0f - w) * c1[3] + w * c2[3];
  if (a <= 0.0f) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  const float k = w * c2[3] / a;
  for (int i = 0; i < 3; ++i) out[i] = c1[i] + (c2[i] - c1[i]) * k;
  out[3] = c1[3] + (c2[3] - c1[3]) * w;
}

// -----------------------------------------------------------------------------
// Analytic edge
// -----------------------------------------------------------------------------

namespace {

struct EdgePoint {
  float x, y;
};

}  // namespace

bool AnalyticEdge(int32_t x, int32_t y, RenderContext& ctx, const ShadeSetup& setup,
                  PixelShade& out) {
  const int32_t a = out.cornerClass[kCornerTopLeft];
  const int32_t b = out.cornerClass[kCornerTopRight];
  const int32_t c = out.cornerClass[kCornerBottomLeft];
  const int32_t d = out.cornerClass[kCornerBottomRight];

  // Two crossings of one case share a pixel corner: its class is traced once.
  float t1 = 0.0f, t2 = 0.0f, at[2];
  CrossingEnds e1;
  auto cross = [&](float px, float py, float qx, float qy, int32_t ca, int32_t cb, float& t,
                   CrossingEnds& ends) {
    const float p[2] = {px, py}, q[2] = {qx, qy};
    return FindCrossing(x, y, p, q, ca, cb, ctx, t, at, ends);
  };
  auto crossTwo = [&](const float p1[2], const float q1[2], int32_t a1, int32_t b1,
                      const float p2[2], const float q2[2], int32_t a2, int32_t b2, int shared) {
    return FindTwoCrossings(x, y, p1, q1, a1, b1, p2, q2, a2, b2, shared, ctx, t1, t2);
  };
  static constexpr float kTopLeft[2] = {0.0f, 0.0f}, kTopRight[2] = {1.0f, 0.0f};
  static constexpr float kBottomLeft[2] = {0.0f, 1.0f}, kBottomRight[2] = {1.0f, 1.0f};

  EdgePoint s1, s2;
  float w;
  switch (out.edgeCase) {
    case 1:  // across: the edge meets the vertical midline
      if (!cross(0.5f, 0.0f, 0.5f, 1.0f, a, c, t1, e1)) return false;
      s1 = {0.5f, 0.0f};
      s2 = {0.5f, 1.0f};
      w = 1.0f - t1;
      break;
    case 2:  // down: the edge meets the horizontal midline
      if (!cross(0.0f, 0.5f, 1.0f, 0.5f, a, b, t1, e1)) return false;
      s1 = {0.0f, 0.5f};
      s2 = {1.0f, 0.5f};
      w = 1.0f - t1;
      break;
    case 3:  // top-left corner cut off: top side, then left side from (0, 0)
      if (!crossTwo(kTopLeft, kTopRight, a, b, kTopLeft, kBottomLeft, a, c, kShareFirstP))
        return false;
      s1 = {1.0f, 1.0f};
      s2 = {0.0f, 0.0f};
      w = t1 * 0.5f * t2;
      break;
    case 4:  // top-right corner cut off: top side, then right side from (1, 0)
      if (!crossTwo(kTopLeft, kTopRight, a, b, kTopRight, kBottomRight, b, d, kShareFirstQ))
        return false;
      s1 = {0.0f, 1.0f};
      s2 = {1.0f, 0.0f};
      w = (1.0f - t1) * 0.5f * t2;
      break;
    case 5:  // bottom-left corner cut off: bottom side, then left side to (0, 1)
      if (!crossTwo(kBottomLeft, kBottomRight, c, d, kTopLeft, kBottomLeft, a, c, kShareSecondP))
        return false;
      s1 = {1.0f, 0.0f};
      s2 = {0.0f, 1.0f};
      w = (1.0f - t2) * (t1 * 0.5f);
      break;
    case 6:  // bottom-right corner cut off: bottom side, then right side to (1, 1)
      if (!crossTwo(kBottomLeft, kBottomRight, c, d, kTopRight, kBottomRight, b, d, kShareSecondQ))
        return false;
      s1 = {0.0f, 0.0f};
      s2 = {1.0f, 1.0f};
      w = (1.0f - t1) * 0.5f * (1.0f - t2);
      break;
    default:
      return false;
  }

  PixelShade first = out, second = out;
  first.waterSamples = second.waterSamples = 0;
  Supersample(x, y, s1.x, s1.y, ctx, setup, kSuperSingle, first);
  Supersample(x, y, s2.x, s2.y, ctx, setup, kSuperSingle, second);
  BlendCoverage(first.colour, second.colour, w, out.colour);
  out.waterSamples += first.waterSamples + second.waterSamples;
  out.sampleCount = 2;
  return true;
}

// -----------------------------------------------------------------------------
// Preview overlays
// -----------------------------------------------------------------------------

namespace {

// Lays the colour m with opacity a over colour.
inline void Over(float mr, float mg, float mb, float a, float colour[4]) {
  if (!(a > 0.0f)) return;
  const float alpha = colour[3];
  const float k = a / (a + alpha - a * alpha);
  colour[0] += (mr - colour[0]) * k;
  colour[1] += (mg - colour[1]) * k;
  colour[2] += (mb - colour[2]) * k;
  colour[3] = (1.0f - alpha) * a + alpha;
}

// A dashed line at v = linePos, smoothly faded over one preview pixel.
inline void DashedLine(double v, float linePos, float z, double dash, float mr, float mg,
                       float mb, float colour[4]) {
  const double d = std::fabs(v - linePos) * z * 0.5;
  if (d < 1.0) {
    const float a = static_cast<float>((1.0 - (3.0 - 2.0 * d) * d * d) * dash);
    Over(mr, mg, mb, a, colour);
  }
}

}  // namespace

void DrawPreviewOverlays(int32_t x, int32_t y, const RenderContext& ctx, float colour[4]) {
  const PixelRecord* r = GridRecord(ctx, x, y);
  if (r == nullptr) return;
  const double u = r->spinPos[0];
  const double v = r->spinPos[1];

  const float z = ctx.width / static_cast<float>(ctx.previewScale);
  double dash = (std::sin(z * u * 0.5) - 0.5) * 2.0;
  if (dash < 0.0) dash = 0.0;
  if (dash > 1.0) dash = 1.0;
  DashedLine(v, ctx.horizonPos, z, dash, 1.0f, 0.0f, 1.0f, colour);
  DashedLine(v, ctx.offsetPos, z, dash, 0.0f, 1.0f, 0.0f, colour);

  const int32_t dx = std::abs(x - ctx.centreMarkX);
  const int32_t dy = std::abs(y - ctx.centreMarkY);
  if ((dy < 1 && dx < 6) || (dy < 6 && dx < 1))
    Over(1.0f, 1.0f, 1.0f, 0.75f, colour);
  else if ((dy < 2 && dx < 7) || (dy < 7 && dx < 2))
    Over(0.0f, 0.0f, 0.0f, 0.75f, colour);
}
