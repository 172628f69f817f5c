// The per-render tables of the wave field: octave normalisation, the mean of
// the ring profile and the slope statistics of each octave.
#pragma once

#include "water/RenderContext.h"

// octaveScale and octaveOffset: each octave's shape gets zero mean and a
// peak-to-peak range of 0.25 over one period.
void PrepareOctaveNormalisation(RenderContext& ctx);
// crestMean: minus the mean of the ring profile over one period.
void PrepareCrestMean(RenderContext& ctx);
// octaveSlopeVariance: the variance of the X and Z slopes of each octave
// alone, sampled at 100 seeded points without rings. Leaves octaveWeight
// selecting the last octave only.
void PrepareSlopeStatistics(RenderContext& ctx);
// The three above, in order, then the gap at the eye's foot (PrepareEyeGap).
void PrepareWaveTables(RenderContext& ctx);
