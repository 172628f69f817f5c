// Several lattice points of the wave octaves evaluated together: the values
// OctaveValue gives each of them, computed four points at a time.
#pragma once

#include "water/RenderContext.h"

constexpr int kMaxOctaveBatch = 20;

// Points of any octaves (Add), or the points of gap evaluations in the
// context's lane order (AddLane: their octaves' constants come from the
// context's lane tables, from lane `firstLane` on).
struct OctaveBatch {
  alignas(32) double u[kMaxOctaveBatch];
  alignas(32) double v[kMaxOctaveBatch];
  alignas(32) double ownScale[kMaxOctaveBatch];
  alignas(32) double ownOffset[kMaxOctaveBatch];
  alignas(16) float ownCrest[kMaxOctaveBatch];
  const double* scale = ownScale;
  const double* offset = ownOffset;
  const float* crest = ownCrest;
  int count = 0;

  OctaveBatch() = default;
  OctaveBatch(const OctaveBatch& other) { *this = other; }
  OctaveBatch& operator=(const OctaveBatch& other);

  // Adds the lattice point (u, v) of octave k with crest rounding c.
  void Add(double pu, double pv, float c, int k, const RenderContext& ctx) {
    u[count] = pu;
    v[count] = pv;
    ownCrest[count] = c;
    ownScale[count] = ctx.octaveScale[k];
    ownOffset[count] = ctx.octaveOffset[k];
    ++count;
  }
  // Takes the octave constants of the points from the context's lanes.
  void UseLanes(const RenderContext& ctx, int firstLane) {
    scale = ctx.laneScale + firstLane;
    offset = ctx.laneOffset + firstLane;
    crest = ctx.laneCrest + firstLane;
  }
  // Adds a point whose constants come from the lanes.
  void AddLane(double pu, double pv) {
    u[count] = pu;
    v[count] = pv;
    ++count;
  }
};

// Fills the context's lane tables from octaveScale, octaveOffset and
// octaveSharpness.
void PrepareOctaveLanes(RenderContext& ctx);

// out[i] = OctaveValue of point i (the warped point itself is not kept).
// Pads the batch to a multiple of four points. Uses AVX-512 or AVX2 where the
// processor has them; every way gives the same values.
void EvaluateOctaves(OctaveBatch& batch, const RenderContext& ctx, double* out);

#if defined(__SSE4_1__)
// The ways, for tests; EvaluateOctavesAvx2 only where OctaveBatchUsesAvx2,
// EvaluateOctavesAvx512 only where OctaveBatchUsesAvx512.
void EvaluateOctavesSse41(OctaveBatch& batch, const RenderContext& ctx, double* out);
void EvaluateOctavesAvx2(OctaveBatch& batch, const RenderContext& ctx, double* out);
void EvaluateOctavesAvx512(OctaveBatch& batch, const RenderContext& ctx, double* out);
bool OctaveBatchUsesAvx2();
bool OctaveBatchUsesAvx512();
#endif
