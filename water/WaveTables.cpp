#include "water/WaveTables.h"

#include "imaging/NoiseTables.h"
#include "water/OctaveBatch.h"
#include "water/OctaveValue.h"
#include "water/RingProfile.h"
#include "water/SurfaceGap.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr int kShapeSamples = 40;
constexpr int kSlopeSamples = 100;
}  // namespace

void PrepareOctaveNormalisation(RenderContext& ctx) {
  for (int k = 0; k < 5; ++k) {
    float c = float(ctx.octaveSharpness[k]);
    double lo = 0, hi = 0, sum = 0;
    for (int i = 0; i < kShapeSamples; ++i) {
      for (int j = 0; j < kShapeSamples; ++j) {
        double s = OctaveShape(kTwoPi * i / kShapeSamples, kTwoPi * j / kShapeSamples, c);
        if ((i == 0 && j == 0) || s < lo) lo = s;
        if ((i == 0 && j == 0) || s > hi) hi = s;
        sum += s;
      }
    }
    double mean = sum / (kShapeSamples * kShapeSamples);
    ctx.octaveScale[k] = 0.25 / (hi - lo);
    ctx.octaveOffset[k] = -ctx.octaveScale[k] * mean;
  }
}

void PrepareCrestMean(RenderContext& ctx) {
  double sum = 0;
  for (int i = 0; i < kShapeSamples; ++i) sum += RingProfile(float(kTwoPi * i / kShapeSamples));
  ctx.crestMean = float(-(1.0 / kShapeSamples) * sum);
}

void PrepareSlopeStatistics(RenderContext& ctx) {
  constexpr double kStep = 0.001;
  const float* r = ctx.noise->randomTable;
  float keptRingHeight = ctx.ringHeight;
  ctx.ringHeight = 0;
  double gx[kSlopeSamples], gz[kSlopeSamples];
  for (int k = 0; k < 5; ++k) {
    for (int o = 0; o < 5; ++o) ctx.octaveWeight[o] = o == k ? 1.0 : 0.0;
    double meanX = 0, meanZ = 0;
    for (int i = 0; i < kSlopeSamples; ++i) {
      double X = float(r[200 * k + 2 * i] * 37.23);
      double Z = float(r[200 * k + 2 * i + 1] * 23.45);
      double g = SurfaceGap({X, 0, Z}, ctx);
      gx[i] = (SurfaceGap({X + kStep, 0, Z}, ctx) - g) / kStep;
      gz[i] = (SurfaceGap({X, 0, Z + kStep}, ctx) - g) / kStep;
      meanX += gx[i];
      meanZ += gz[i];
    }
    meanX *= 0.01;
    meanZ *= 0.01;
    double varX = 0, varZ = 0;
    for (int i = 0; i < kSlopeSamples; ++i) {
      varX += (gx[i] - meanX) * (gx[i] - meanX);
      varZ += (gz[i] - meanZ) * (gz[i] - meanZ);
    }
    ctx.octaveSlopeVariance[k][0] = varX * 0.01;
    ctx.octaveSlopeVariance[k][1] = varZ * 0.01;
  }
  ctx.ringHeight = keptRingHeight;
}

void PrepareWaveTables(RenderContext& ctx) {
  PrepareOctaveNormalisation(ctx);
  PrepareOctaveLanes(ctx);
  PrepareCrestMean(ctx);
  PrepareSlopeStatistics(ctx);
  PrepareEyeGap(ctx);
}
