#include "water/OctaveWeights.h"

#include <algorithm>
#include <cmath>

#include "water/Erfc.h"
#include "water/WaveCamera.h"

OctaveWeightCache SaveOctaveWeights(const RenderContext& ctx) {
  OctaveWeightCache c;
  c.lodSeed = ctx.lodSeed;
  c.lodFootprint = ctx.lodFootprint;
  for (int k = 0; k < 5; ++k) c.octaveWeight[k] = ctx.octaveWeight[k];
  for (int i = 0; i < 2; ++i) {
    c.filteredSlopeVariance[i] = ctx.filteredSlopeVariance[i];
    c.slopeVarianceRaw[i] = ctx.slopeVarianceRaw[i];
    c.slopeSigma[i] = ctx.slopeSigma[i];
  }
  c.maxMarch = ctx.maxMarch;
  return c;
}

void RestoreOctaveWeights(RenderContext& ctx, const OctaveWeightCache& c) {
  ctx.lodSeed = c.lodSeed;
  ctx.lodFootprint = c.lodFootprint;
  for (int k = 0; k < 5; ++k) ctx.octaveWeight[k] = c.octaveWeight[k];
  for (int i = 0; i < 2; ++i) {
    ctx.filteredSlopeVariance[i] = c.filteredSlopeVariance[i];
    ctx.slopeVarianceRaw[i] = c.slopeVarianceRaw[i];
    ctx.slopeSigma[i] = c.slopeSigma[i];
  }
  ctx.maxMarch = c.maxMarch;
}

double OctaveLodWeight(double cycles) { return Erfc((cycles - 1.25) * 0.5) * 0.5 * 0.8 + 0.2; }

double PixelOctaveWeights(Vec2d pixelPoint, const Vec3d& eye, const Vec3d& ray,
                          RenderContext& ctx, uint32_t seed) {
  Vec3d below = CameraRay(pixelPoint.u, pixelPoint.v + ctx.pixelSize, ctx);
  double z1 = eye.z - (eye.y / ray.y) * ray.z;
  double z2 = eye.z - (eye.y / below.y) * below.z;
  double footprint = std::fabs(z2 - z1);
  ctx.lodFootprint = footprint;
  ctx.lodSeed = seed;

  // Octave frequencies along the mean plane: 0.16 x 2.47^k.
  static const double kFrequency[5] = {0.16 * std::pow(2.47, 0), 0.16 * std::pow(2.47, 1),
                                       0.16 * std::pow(2.47, 2), 0.16 * std::pow(2.47, 3),
                                       0.16 * std::pow(2.47, 4)};
  double varX = 0, varZ = 0;
  for (int k = 0; k < 5; ++k) {
    double w = OctaveLodWeight(kFrequency[k] * footprint);
    ctx.octaveWeight[k] = w;
    varX += ctx.octaveSlopeVariance[k][0] * (1 - w) * (1 - w);
    varZ += ctx.octaveSlopeVariance[k][1] * (1 - w) * (1 - w);
  }
  ctx.filteredSlopeVariance[0] = std::max(varX, 0.04);
  ctx.filteredSlopeVariance[1] = std::max(varZ, 0.04);
  ctx.slopeVarianceRaw[0] = std::max(varX, 1e-8);
  ctx.slopeVarianceRaw[1] = std::max(varZ, 1e-8);
  ctx.slopeSigma[0] = std::sqrt(ctx.slopeVarianceRaw[0]);
  ctx.slopeSigma[1] = std::sqrt(ctx.slopeVarianceRaw[1]);
  return footprint;
}
