// Several lattice points of the wave octaves evaluated together: the values
// OctaveValue gives each of them, computed four points at a time.
#pragma once

#include "water/RenderContext.h"

constexpr int kMaxOctaveBatch = 20;

struct OctaveBatch {
  alignas(32) double u[kMaxOctaveBatch];
  alignas(32) double v[kMaxOctaveBatch];
  alignas(32) double scale[kMaxOctaveBatch];
  alignas(32) double offset[kMaxOctaveBatch];
  alignas(16) float crest[kMaxOctaveBatch];
  int count = 0;

  // Adds the lattice point (u, v) of octave k with crest rounding c.
  void Add(double pu, double pv, float c, int k, const RenderContext& ctx) {
    u[count] = pu;
    v[count] = pv;
    crest[count] = c;
    scale[count] = ctx.octaveScale[k];
    offset[count] = ctx.octaveOffset[k];
    ++count;
  }
};

// out[i] = OctaveValue of point i (the warped point itself is not kept).
// Pads the batch to a multiple of four points. Uses AVX2 where the processor
// has it; both ways give the same values.
void EvaluateOctaves(OctaveBatch& batch, const RenderContext& ctx, double* out);

#if defined(__SSE4_1__)
// The two ways, for tests; EvaluateOctavesAvx2 only where OctaveBatchUsesAvx2.
void EvaluateOctavesSse41(OctaveBatch& batch, const RenderContext& ctx, double* out);
void EvaluateOctavesAvx2(OctaveBatch& batch, const RenderContext& ctx, double* out);
bool OctaveBatchUsesAvx2();
#endif
