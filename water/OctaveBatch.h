// Several lattice points of the wave octaves evaluated together: the values
// OctaveValue gives each of them, computed four points at a time.
#pragma once

#include "water/RenderContext.h"

constexpr int kMaxOctaveBatch = 20;

struct OctaveBatch {
  alignas(16) double u[kMaxOctaveBatch];
  alignas(16) double v[kMaxOctaveBatch];
  alignas(16) double scale[kMaxOctaveBatch];
  alignas(16) double offset[kMaxOctaveBatch];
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
// Pads the batch to a multiple of four points.
void EvaluateOctaves(OctaveBatch& batch, const RenderContext& ctx, double* out);
