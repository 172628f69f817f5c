// The footprint of a sample in the source image: two axis vectors, the change
// of the sample point (normalised image units) for one pixel step along x and
// along y; and the small per-pixel cache of footprints by record class.
#pragma once

#include <cstdint>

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

// Widens a footprint by the record's own spread: axis 2 becomes the longest
// of the four vectors, axis 1 the one most across it.
Footprint MergeFootprint(const Footprint& recordFootprint, const Footprint& footprint);
