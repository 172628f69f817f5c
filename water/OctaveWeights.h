// Per-pixel level of detail of the wave octaves: octaves finer than the
// depth one pixel covers fade out, and their slopes return as roughness.
#pragma once

#include <cstdint>

#include "water/RenderContext.h"
#include "water/WaveVector.h"

// The weight of an octave whose frequency times the pixel footprint is
// `cycles`: 1.0 for coarse octaves, 0.2 for much finer ones, 0.6 at 1.25.
double OctaveLodWeight(double cycles);

// Fills octaveWeight, filteredSlopeVariance, slopeVarianceRaw and slopeSigma
// for the pixel at spin-frame point pixelPoint (v measured from the horizon)
// whose camera ray from eye is ray; remembers seed and the footprint in
// lodSeed and lodFootprint. Returns the footprint: the depth covered on the
// mean plane by one pixel step down.
double PixelOctaveWeights(Vec2d pixelPoint, const Vec3d& eye, const Vec3d& ray,
                          RenderContext& ctx, uint32_t seed);

// What a trace leaves in the context: the octave weights of the pixel seed
// lodSeed with what goes with them, and the last march length.
struct OctaveWeightCache {
  uint32_t lodSeed;
  double lodFootprint;
  double octaveWeight[5];
  double filteredSlopeVariance[2];
  double slopeVarianceRaw[2];
  double slopeSigma[2];
  double maxMarch;
};
OctaveWeightCache SaveOctaveWeights(const RenderContext& ctx);
void RestoreOctaveWeights(RenderContext& ctx, const OctaveWeightCache& cache);
