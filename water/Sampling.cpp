// Sampling: footprints, level lookups, the filtered lookup and the reflection
// to the image.
#include "water/Sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/NoiseTables.h"
#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"
#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/TileJob.h"
#include "water/Trace.h"
#include "water/WaveField.h"

// -----------------------------------------------------------------------------
// Footprint
// -----------------------------------------------------------------------------

namespace {

struct Axis {
  float u, v;
};

// A neighbour trace: its sample point and whether it sees what the record
// sees (the same kind and outside flag).
struct Neighbour {
  float x, y;
  bool traced;
  bool usable;
};

// Whether a neighbour's trace r sees what the record seen sees.
bool SeesTheSame(const PixelRecord& r, const PixelRecord& seen) {
  return r.kind == seen.kind && r.outside == seen.outside;
}

// The neighbour that the trace r gives, for the record seen.
void TakeNeighbour(const PixelRecord& r, const PixelRecord& seen, Neighbour& n) {
  n.x = r.sampleX;
  n.y = r.sampleY;
  n.traced = true;
  n.usable = SeesTheSame(r, seen);
}

}  // namespace

namespace {

Footprint Estimate(float xs, float ys, const PixelRecord& record, RenderContext& ctx,
                   const FirstNeighbours* first) {
  if (ctx.job == nullptr) return {0.0f, 0.0f, 0.0f, 0.0f};
  const TileJob& job = *ctx.job;
  const int32_t edgeMode = ctx.sourceImage != nullptr ? ctx.sourceImage->edgeMode : 0;
  const bool wrapX = edgeMode != 0;
  const bool wrapY = edgeMode == 1;
  const float rx = record.sampleX;
  const float ry = record.sampleY;

  PixelRecord scratch;
  auto trace = [&](float dx, float dy, Neighbour& n) {
    TraceCorner(xs + dx, ys + dy, ctx, scratch, job, record.seed);
    TakeNeighbour(scratch, record, n);
  };
  // The neighbour's point reflected through the record's, the difference
  // taken the short way round on wrapping axes.
  auto mirror = [&](const Neighbour& n) {
    float dx = n.x - rx;
    float dy = n.y - ry;
    if (wrapX) {
      if (dx > 0.5f) dx -= 1.0f;
      else if (dx < -0.5f) dx += 1.0f;
    }
    if (wrapY) {
      if (dy > 0.5f) dy -= 1.0f;
      else if (dy < -0.5f) dy += 1.0f;
    }
    return Axis{rx - dx, ry - dy};
  };

  Neighbour pp{}, pm{}, mp{}, mm{};  // (+, +), (+, -), (-, +), (-, -)
  if (ctx.renderStyle != 2) {
    // The flat style traces all four together (one group of octave lanes):
    // a flat trace leaves nothing in the context, and the choice below then
    // takes the ones it wants.
    const float px[4] = {xs + 0.5f, xs + 0.5f, xs - 0.5f, xs - 0.5f};
    const float py[4] = {ys + 0.5f, ys - 0.5f, ys + 0.5f, ys - 0.5f};
    const uint32_t seeds[4] = {record.seed, record.seed, record.seed, record.seed};
    PixelRecord four[4];
    PixelRecord* const records[4] = {&four[0], &four[1], &four[2], &four[3]};
    TraceCorners(4, px, py, ctx, records, job, seeds, nullptr);
    Neighbour* const n[4] = {&pp, &pm, &mp, &mm};
    for (int i = 0; i < 4; ++i) TakeNeighbour(four[i], record, *n[i]);
  } else {
    // N++ and N+- together: N+- is wanted when N++ is usable; when it is
    // not, the context's octave-weight cache goes back to what N++ alone
    // leaves.
    FirstNeighbours traced;
    if (!first) {
      float px[2], py[2];
      FirstNeighbourPoints(xs, ys, px, py);
      const uint32_t seeds[2] = {record.seed, record.seed};
      PixelRecord* const records[2] = {&traced.records[0], &traced.records[1]};
      TraceCorners(2, px, py, ctx, records, job, seeds, traced.weights);
      first = &traced;
    }
    const PixelRecord* pair = first->records;
    const WaveRayWeights* weights = first->weights;
    TakeNeighbour(pair[0], record, pp);
    if (pp.usable) {
      TakeNeighbour(pair[1], record, pm);
    } else {
      RestoreOctaveWeights(ctx, weights[0].after);
    }
  }
  if (pp.usable) {
    if (pm.usable) {
      const Axis m = mirror(pm);
      return {pp.x - m.u, pp.y - m.v, pp.x - pm.x, pp.y - pm.y};
    }
    if (!mp.traced) trace(-0.5f, 0.5f, mp);
    if (mp.usable) {
      const Axis m = mirror(mp);
      return {pp.x - mp.x, pp.y - mp.y, pp.x - m.u, pp.y - m.v};
    }
  }
  if (!pp.usable && !mm.traced && !pm.traced) {
    // N-- and then, when it is usable, N+-: traced together.
    PixelRecord two[2];
    PixelRecord* const records[2] = {&two[0], &two[1]};
    const float px[2] = {xs + -0.5f, xs + 0.5f}, py[2] = {ys + -0.5f, ys + -0.5f};
    const StopAfter unusableFirst = [](int index, const PixelRecord& r, const void* argument) {
      return index == 0 && !SeesTheSame(r, *static_cast<const PixelRecord*>(argument));
    };
    const int traced =
        TraceCornersUntil(2, px, py, ctx, records, job, record.seed, unusableFirst, &record);
    TakeNeighbour(two[0], record, mm);
    if (traced > 1) TakeNeighbour(two[1], record, pm);
  }
  if (!mm.traced) trace(-0.5f, -0.5f, mm);
  if (mm.usable) {
    if (!pm.traced) trace(0.5f, -0.5f, pm);
    if (pm.usable) {
      const Axis m = mirror(mm);
      return {pm.x - mm.x, pm.y - mm.y, m.u - pm.x, m.v - pm.y};
    }
    if (!mp.traced) trace(-0.5f, 0.5f, mp);
    if (mp.usable) {
      const Axis m = mirror(mm);
      return {m.u - mp.x, m.v - mp.y, mp.x - mm.x, mp.y - mm.y};
    }
  }
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

}  // namespace

Footprint EstimateFootprint(float xs, float ys, const PixelRecord& record, RenderContext& ctx) {
  return Estimate(xs, ys, record, ctx, nullptr);
}

Footprint EstimateFootprint(float xs, float ys, const PixelRecord& record, RenderContext& ctx,
                            const FirstNeighbours& first) {
  return Estimate(xs, ys, record, ctx, &first);
}

Footprint MergeFootprint(const Footprint& recordFootprint, const Footprint& footprint) {
  const Axis w[4] = {{footprint.du1, footprint.dv1},
                     {footprint.du2, footprint.dv2},
                     {recordFootprint.du1, recordFootprint.dv1},
                     {recordFootprint.du2, recordFootprint.dv2}};

  int longest = 0;
  float best = w[0].u * w[0].u + w[0].v * w[0].v;
  for (int i = 1; i < 4; ++i) {
    const float len = w[i].u * w[i].u + w[i].v * w[i].v;
    if (len > best) {
      best = len;
      longest = i;
    }
  }
  const Axis l = w[longest];

  // Ties between the two estimated axes go to the second one.
  int across = 0;
  float bestCross = std::fabs(w[0].v * -l.u + w[0].u * l.v);
  for (int i = 1; i < 4; ++i) {
    const float cross = std::fabs(w[i].v * -l.u + w[i].u * l.v);
    if (i == 1 ? cross >= bestCross : cross > bestCross) {
      bestCross = cross;
      across = i;
    }
  }
  const Axis p = w[across];
  return {p.u, p.v, l.u, l.v};
}

// -----------------------------------------------------------------------------
// Clamp footprint
// -----------------------------------------------------------------------------

void ClampFootprint(PixelRecord& record) {
  float* f = record.footprint;
  float m = std::max(f[0] * f[0] + f[1] * f[1], f[2] * f[2] + f[3] * f[3]);
  if (m > 0.2025f) {
    float k = 0.45f / std::sqrt(m);
    for (int i = 0; i < 4; ++i) f[i] *= k;
  }
}

// -----------------------------------------------------------------------------
// Level lookup
// -----------------------------------------------------------------------------

namespace {

inline void Clear(float out[4]) { out[0] = out[1] = out[2] = out[3] = 0.0f; }

// Remaps (u, v) by the image's address mode; false when there is no sample.
// A changed level is split again into level and frac.
inline bool Remap(const TiledImage& image, int32_t& level, float& frac, float& u, float& v) {
  if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v < 1.0f) return true;  // inside: nothing changes
  float lod = static_cast<float>(level) + frac;
  const int32_t flags = RemapCoordinates(u, v, lod, image.addressMode, &image);
  if (flags & kRemapNoSample) return false;
  if (flags & kRemapLodChanged) {
    level = TruncToInt32(lod);
    frac = lod - static_cast<float>(level);
  }
  return true;
}

// Remap, then the level pair the trilinear sampler reads: it needs level + 1,
// so the coarsest level itself is the full step from the level below.
inline bool RemapForMip(const TiledImage& image, int32_t& level, float& frac, float& u, float& v) {
  if (!Remap(image, level, frac, u, v)) return false;
  if (level >= image.maxLevel && image.maxLevel > 0) {
    level = image.maxLevel - 1;
    frac = 1.0f;
  }
  return true;
}

}  // namespace

void LevelLookup(const TiledImage& image, int32_t level, float frac, float u, float v,
                 float out[4]) {
  if (!RemapForMip(image, level, frac, u, v)) {
    Clear(out);
    return;
  }
  SampleMipNormalised(&image, level, frac, u, v, out);
}

void LevelLookups(const TiledImage& image, int32_t level, float frac, int32_t count, const float u[],
                  const float v[], float out[][4]) {
  int32_t levels[kLookupBatch], taken[kLookupBatch];
  float fracs[kLookupBatch], us[kLookupBatch], vs[kLookupBatch], colours[kLookupBatch][4];
  for (int32_t start = 0; start < count; start += kLookupBatch) {
    const int32_t end = std::min(count, start + kLookupBatch);
    int32_t m = 0;
    for (int32_t i = start; i < end; ++i) {
      int32_t l = level;
      float f = frac, pu = u[i], pv = v[i];
      if (!RemapForMip(image, l, f, pu, pv)) {
        Clear(out[i]);
        continue;
      }
      levels[m] = l;
      fracs[m] = f;
      us[m] = pu;
      vs[m] = pv;
      taken[m++] = i;
    }
    SampleMipNormalisedBatch(&image, m, levels, fracs, us, vs, colours);
    for (int32_t j = 0; j < m; ++j)
      for (int c = 0; c < 4; ++c) out[taken[j]][c] = colours[j][c];
  }
}

void JitteredLevelLookup(const TiledImage& image, int32_t level, float frac, float u, float v,
                         float out[4], int32_t seed, const int32_t* perm) {
  if (!Remap(image, level, frac, u, v)) {
    Clear(out);
    return;
  }
  const int32_t ix = TruncToInt32(image.contentWidth[0] * u + static_cast<float>(seed));
  const int32_t iy = TruncToInt32(image.contentHeight[0] * v);
  const float n = static_cast<float>(perm[perm[perm[ix & 255] + (iy & 255)]]) / 255.0f;
  SampleBilinear(u, v, &image, frac > n ? level + 1 : level, out);
}

// -----------------------------------------------------------------------------
// Filtered lookup
// -----------------------------------------------------------------------------

namespace {

// Clear is the level lookup's, above.

inline float WrapHalf(float d) {
  if (d > 0.5f) return d - 1.0f;
  if (d < -0.5f) return d + 1.0f;
  return d;
}

// Which side of the offset line a point lies on: kept (above) when <= 0.
inline float LineSide(const RenderContext& ctx, float x, float y) {
  return (y - ctx.offsetLineStart[1]) * ctx.offsetLineDelta[0] -
         (x - ctx.offsetLineStart[0]) * ctx.offsetLineDelta[1];
}

}  // namespace

void FilteredLookup(const Footprint& footprint, float u, float v, int mode,
                    const TiledImage& image, RenderContext& ctx, float out[4]) {
  if (std::isnan(u) || std::isnan(v)) {
    Clear(out);
    return;
  }
  float a = footprint.du1, b = footprint.dv1, c = footprint.du2, d = footprint.dv2;
  if (mode == kFootprintSecondOnly) {
    a = c;
    b = d;
  } else if (mode == kFootprintFirstOnly) {
    c = a;
    d = b;
  }

  const int32_t maxLevel = image.maxLevel;
  float level;
  float major = 1.0f, minor = 1.0f;  // minor is at least half a texel
  bool single = false;               // one lookup whatever the shape
  // The ellipse's normalised coefficients, for the direction of its axis.
  float ea = 0.0f, eb = 0.0f, ec = 0.0f;

  if (mode == kFootprintNone || ctx.useFixedLod) {
    float lod = ctx.fixedLod;
    const int32_t flags = RemapCoordinates(u, v, lod, image.addressMode, &image);
    if (flags & kRemapNoSample) {
      Clear(out);
      return;
    }
    level = lod;
    ctx.fixedLod = 0.0f;
    single = true;
  } else {
    switch (image.addressMode) {
      case AddressTransparent:
      case AddressMirrorSky:
      case AddressClamp:
        single = std::fabs(a) > 0.5f || std::fabs(b) > 0.5f || std::fabs(c) > 0.5f ||
                 std::fabs(d) > 0.5f;
        break;
      case AddressWrapU:
      case AddressWrapStaggered:
        a = WrapHalf(a);
        c = WrapHalf(c);
        single = std::fabs(b) > 0.5f || std::fabs(d) > 0.5f;
        break;
      case AddressWrap:
        a = WrapHalf(a);
        b = WrapHalf(b);
        c = WrapHalf(c);
        d = WrapHalf(d);
        break;
      default:
        break;
    }
    // The cross term keeps normalised units while the squares go to texels.
    const float cross = -2.0f * (a * b + c * d);
    a *= image.contentWidth[0];
    c *= image.contentWidth[0];
    b *= image.contentHeight[0];
    d *= image.contentHeight[0];

    if (!ctx.flatStyle) {
      const float qa = b * b + d * d;
      const float qc = a * a + c * c;
      float f = qa * qc - cross * cross / 4.0f;
      if (!(f >= 1e-6f)) f = 1e-6f;
      ea = qa / f;
      ec = qc / f;
      eb = cross / f;
      const float r = std::sqrt((ea - ec) * (ea - ec) + eb * eb);
      const float lambda1 = std::fmax(ea + ec - r, 1e-6f);
      const float lambda2 = std::fmax(ea + ec + r, 1e-6f);
      const float shrink = 1.0f - std::fmax(v, 0.0f) * 0.5f;
      major = std::sqrt(2.0f / lambda1) * shrink;
      minor = std::fmax(std::sqrt(2.0f / lambda2) * shrink, 0.5f);
      level = std::log2(minor);
      ctx.fixedLod = level;
    } else {
      const float m = std::fmax(std::fmax(std::fabs(a), std::fabs(b)),
                                std::fmax(std::fabs(c), std::fabs(d)));
      level = m > 1.0f ? std::log2(m) : 0.0f;
      ctx.fixedLod = 0.0f;
    }
  }

  level += (static_cast<float>(maxLevel) - level) * ctx.sampleBlur;
  if (!(level > 0.0f)) level = 0.0f;  // also catches a footprint that gave no number
  if (level > static_cast<float>(maxLevel)) level = static_cast<float>(maxLevel);
  const int32_t L = static_cast<int32_t>(level);
  const float frac = level - static_cast<float>(L);

  const float ratio = major / minor;
  if (!(ratio >= 1.25f) || single || (major <= 1.0f && minor <= 1.0f)) {
    LevelLookup(image, L, frac, u, v, out);
    return;
  }

  int32_t n;
  float weight = 1.0f;
  const int32_t rounded = static_cast<int32_t>(ratio + 0.5f);
  if (ratio > 1.25f && ratio < 1.5f) {
    n = ctx.quality < 2 ? ctx.quality : 2;
    weight = (ratio - 1.25f) * 4.0f;
  } else if (rounded < 2) {
    n = 2;
  } else {
    n = ctx.quality < rounded ? ctx.quality : rounded;
  }
  if (n < 2) {  // a tap count no setting gives: one lookup
    LevelLookup(image, L, frac, u, v, out);
    return;
  }

  // The major axis: a polynomial fit of the half-angle of the ellipse.
  const float t = eb / (ea - ec);
  const float s = t * t;
  const float cosPhi = 1.0f - 0.12404906f * s + 0.018476253f * s * s;
  const float sinPhi = (126.91107f - 12.871603f * s) * t * 0.003921568627451f;
  float dirX, dirY;
  if (ec > ea) {
    dirX = cosPhi;
    dirY = sinPhi;
  } else {
    dirX = -sinPhi;
    dirY = cosPhi;
  }
  const float taps = static_cast<float>(n - 1);
  const float stepX = dirX * weight * major / taps * image.invWidth[0];
  const float stepY = dirY * weight * major / taps * image.invHeight[0];
  const float half = static_cast<float>(n - 1) / 2.0f;
  const float p0[2] = {u - stepX * half, v - stepY * half};
  const float p1[2] = {u + stepX * half, v + stepY * half};

  // Keep only the taps above the offset line when the filter crosses it.
  int32_t first = 0, last = n - 1;
  const bool p0Kept = LineSide(ctx, p0[0], p0[1]) <= 0.0f;
  const bool p1Kept = LineSide(ctx, p1[0], p1[1]) <= 0.0f;
  const bool crossed = p0Kept != p1Kept;
  float sigma = 1.0f;
  if (crossed) {
    const float q = static_cast<float>(n - 1) *
                    CrossingParameter(p0, p1, ctx.offsetLineStart, ctx.offsetLineEnd);
    // The end on the kept side always stays, whatever the rounding of q.
    if (p0Kept) {
      const float f = std::floor(q);
      last = f < 0.0f ? 0 : (f > static_cast<float>(n - 1) ? n - 1 : static_cast<int32_t>(f));
    } else {
      const float f = std::ceil(q);
      first = f > static_cast<float>(n - 1) ? n - 1 : (f < 0.0f ? 0 : static_cast<int32_t>(f));
      sigma = -1.0f;
    }
  }

  const bool jitter = ctx.jitter != 0;
  const int32_t* perm = ctx.noise != nullptr ? ctx.noise->noisePermutation : nullptr;
  float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (jitter && perm != nullptr) {
    for (int32_t i = first; i <= last; ++i) {
      float px = p0[0] + static_cast<float>(i) * stepX;
      float py = p0[1] + static_cast<float>(i) * stepY;
      if (crossed) {
        const int32_t hx = TruncToInt32(px * 30000.0f + static_cast<float>(79 * i));
        const int32_t hy = TruncToInt32(py * 40000.0f);
        const float j =
            static_cast<float>(perm[perm[perm[hx & 255] + (hy & 255)]]) * (1.0f / 255.0f);
        px += j * sigma * stepX;
        py += j * sigma * stepY;
      }
      float colour[4];
      JitteredLevelLookup(image, L, frac, px, py, colour, 37 * i, perm);
      sum[0] += colour[0] * colour[0];
      sum[1] += colour[1] * colour[1];
      sum[2] += colour[2] * colour[2];
      sum[3] += colour[3];
    }
  } else {
    // The plain taps share one level and fraction: their lookups are
    // batched, a group of points at a time, and summed in tap order.
    for (int32_t start = first; start <= last; start += kLookupBatch) {
      const int32_t count = std::min(last - start + 1, kLookupBatch);
      float pu[kLookupBatch], pv[kLookupBatch], colours[kLookupBatch][4];
      for (int32_t j = 0; j < count; ++j) {
        pu[j] = p0[0] + static_cast<float>(start + j) * stepX;
        pv[j] = p0[1] + static_cast<float>(start + j) * stepY;
      }
      LevelLookups(image, L, frac, count, pu, pv, colours);
      for (int32_t j = 0; j < count; ++j) {
        sum[0] += colours[j][0] * colours[j][0];
        sum[1] += colours[j][1] * colours[j][1];
        sum[2] += colours[j][2] * colours[j][2];
        sum[3] += colours[j][3];
      }
    }
  }
  const float k = static_cast<float>(last - first + 1);
  out[0] = std::sqrt(sum[0] / k);
  out[1] = std::sqrt(sum[1] / k);
  out[2] = std::sqrt(sum[2] / k);
  out[3] = sum[3] / k;
}

// -----------------------------------------------------------------------------
// Reflect to image
// -----------------------------------------------------------------------------

Vec2d ReflectToImage(const Vec3d& D, const Vec3d& N, double s1, double s2,
                     const RenderContext& ctx) {
  // The tilts the tracer asks for have their unit vectors worked out once.
  static const Vec3d kLevel = Normalise({-0.0, 1, -0.0});
  static const Vec3d kTiltX = Normalise({-0.01, 1, -0.0});
  static const Vec3d kTiltZ = Normalise({-0.0, 1, -0.01});
  const bool zero1 = s1 == 0 && !std::signbit(s1), zero2 = s2 == 0 && !std::signbit(s2);
  const Vec3d n = zero1 && zero2           ? kLevel
                  : s1 == 0.01 && zero2    ? kTiltX
                  : zero1 && s2 == 0.01    ? kTiltZ
                                           : Normalise({-s1, 1, -s2});
  Vec3d M = N * n.y + Vec3d{n.x, 0, n.z};
  double k = 2 * Dot(D, M);
  Vec3d R = D - M * k;
  if (R.y < 0) R.y = -R.y;
  return {R.x * ctx.focalLength / R.z, -R.y * ctx.focalLength / R.z};
}
