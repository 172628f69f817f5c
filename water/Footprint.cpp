#include "water/Footprint.h"

#include <cmath>

#include "imaging/TiledImage.h"
#include "render/TileJob.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/CastWaveRay.h"
#include "water/OctaveWeights.h"
#include "water/TraceCorner.h"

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

}  // namespace

Footprint EstimateFootprint(float xs, float ys, const PixelRecord& record, RenderContext& ctx) {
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
    n.x = scratch.sampleX;
    n.y = scratch.sampleY;
    n.traced = true;
    n.usable = scratch.kind == record.kind && scratch.outside == record.outside;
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
  // N++ and N+- together: N+- is wanted when N++ is usable; when it is not,
  // the context's octave-weight cache goes back to what N++ alone leaves.
  {
    const float px[2] = {xs + 0.5f, xs + 0.5f}, py[2] = {ys + 0.5f, ys - 0.5f};
    const uint32_t seeds[2] = {record.seed, record.seed};
    PixelRecord pair[2];
    PixelRecord* const records[2] = {&pair[0], &pair[1]};
    WaveRayWeights weights[2];
    TraceCorners(2, px, py, ctx, records, job, seeds, weights);
    auto take = [&](const PixelRecord& r, Neighbour& n) {
      n.x = r.sampleX;
      n.y = r.sampleY;
      n.traced = true;
      n.usable = r.kind == record.kind && r.outside == record.outside;
    };
    take(pair[0], pp);
    if (pp.usable) {
      take(pair[1], pm);
    } else if (ctx.renderStyle == 2) {
      RestoreOctaveWeights(ctx, weights[0].after);
    }
  }
  if (pp.usable) {
    if (pm.usable) {
      const Axis m = mirror(pm);
      return {pp.x - m.u, pp.y - m.v, pp.x - pm.x, pp.y - pm.y};
    }
    trace(-0.5f, 0.5f, mp);
    if (mp.usable) {
      const Axis m = mirror(mp);
      return {pp.x - mp.x, pp.y - mp.y, pp.x - m.u, pp.y - m.v};
    }
  }
  trace(-0.5f, -0.5f, mm);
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
