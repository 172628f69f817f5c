// Sampling the source image where a trace points: the footprint of a sample, its
// limit, the colour at one level of detail, the filtered colour over the
// footprint, and the direction of a reflected ray as a point of the image.
#pragma once

#include <cstdint>

#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/Trace.h"

// -----------------------------------------------------------------------------
// Footprint
// -----------------------------------------------------------------------------
// The footprint of a sample in the source image: two axis vectors, the change
// of the sample point (normalised image units) for one pixel step along x and
// along y; and the small per-pixel cache of footprints by record class.

struct PixelRecord;
struct RenderContext;

struct Footprint {
  float du1, dv1;  // axis 1: one step along x
  float du2, dv2;  // axis 2: one step along y
};

inline Footprint FootprintFromArray(const float f[4]) { return {f[0], f[1], f[2], f[3]}; }

// Four footprints keyed by record class, cleared at the start of every
// supersampled pixel so each class's footprint is estimated once there.
constexpr int32_t kFootprintCacheFree = -99999;
struct FootprintCache {
  int32_t key[4];
  Footprint footprint[4];
};

inline void ClearFootprintCache(FootprintCache& cache) {
  for (int32_t& k : cache.key) k = kFootprintCacheFree;
}

// Estimates the footprint of `record`, traced at sample position (xs, ys),
// from traces at the four diagonal half-pixel neighbours that see the same
// kind of thing; (0, 0, 0, 0) when no pair of neighbours is usable.
Footprint EstimateFootprint(float xs, float ys, const PixelRecord& record, RenderContext& ctx);

// The wave style's first two neighbours of an estimate, N++ and N+- (in that
// order), traced by the caller right after the record itself, with the
// context's weight cache after each.
struct FirstNeighbours {
  PixelRecord records[2];
  WaveRayWeights weights[2];
};
// EstimateFootprint with those two already traced.
Footprint EstimateFootprint(float xs, float ys, const PixelRecord& record, RenderContext& ctx,
                            const FirstNeighbours& first);
// The points of N++ and N+- around (xs, ys).
inline void FirstNeighbourPoints(float xs, float ys, float px[2], float py[2]) {
  px[0] = px[1] = xs + 0.5f;
  py[0] = ys + 0.5f;
  py[1] = ys - 0.5f;
}

// Widens a footprint by the record's own spread: axis 2 becomes the longest
// of the four vectors, axis 1 the one most across it.
Footprint MergeFootprint(const Footprint& recordFootprint, const Footprint& footprint);

// -----------------------------------------------------------------------------
// Clamp footprint
// -----------------------------------------------------------------------------
// The limit on the spread of a reflection.

struct PixelRecord;

// Scales both footprint axes down so that the longer is at most 0.45 image
// units long.
void ClampFootprint(PixelRecord& record);

// -----------------------------------------------------------------------------
// Level lookup
// -----------------------------------------------------------------------------
// A colour of the source image at one level of detail: trilinear, or with
// the level chosen by noise.

struct TiledImage;

// The colour at (u, v) between levels level and level + 1 by frac, after the
// image's address mode has remapped the point (which may push the level
// towards the coarsest); (0, 0, 0, 0) where the address mode gives no sample.
void LevelLookup(const TiledImage& image, int32_t level, float frac, float u, float v,
                 float out[4]);

// LevelLookup of `count` points at one level and fraction, with the bits of
// one call per point; the lookups run kLookupBatch points at a time.
constexpr int32_t kLookupBatch = 8;
void LevelLookups(const TiledImage& image, int32_t level, float frac, int32_t count, const float u[],
                  const float v[], float out[][4]);

// As LevelLookup, but the level is level + 1 where frac exceeds a noise value
// drawn from the permutation perm at the point and seed, and the colour is a
// bilinear sample of that one level.
void JitteredLevelLookup(const TiledImage& image, int32_t level, float frac, float u, float v,
                         float out[4], int32_t seed, const int32_t* perm);

// -----------------------------------------------------------------------------
// Filtered lookup
// -----------------------------------------------------------------------------
// The filtered colour of the source image over a sample's footprint: an
// elliptical, anisotropic filter along the footprint's major axis that never
// reaches across the offset line, averages colours as root mean square and
// blurs by moving towards coarser levels.

struct RenderContext;
struct TiledImage;
struct Footprint;

// Which footprint axes are valid.
enum : int {
  kFootprintBoth = 0,
  kFootprintSecondOnly = 1,  // axis 1 is missing: use axis 2 for both
  kFootprintFirstOnly = 2,   // axis 2 is missing: use axis 1 for both
  kFootprintNone = 3,        // no footprint: sample at ctx.fixedLod
};

// The colour at (u, v) (normalised) over the footprint. Reads the per-sample
// state of ctx (fixedLod, useFixedLod, sampleBlur, jitter) and leaves the
// level it chose in fixedLod.
void FilteredLookup(const Footprint& footprint, float u, float v, int mode,
                    const TiledImage& image, RenderContext& ctx, float out[4]);

// -----------------------------------------------------------------------------
// Reflect to image
// -----------------------------------------------------------------------------
// Where the image shows the direction of a view ray reflected on the water.

// Reflects view ray D on normal N, tilted by the slope (s1, s2), turns the
// reflected ray upwards and projects it: the spin-frame point (v measured
// from the horizon) at which the image shows that direction.
Vec2d ReflectToImage(const Vec3d& D, const Vec3d& N, double s1, double s2,
                     const RenderContext& ctx);
