// The normal of the wave surface from finite differences of the gap.
#pragma once

#include "water/RenderContext.h"
#include "water/SurfaceGap.h"
#include "water/WaveVector.h"

// Unit normal at P from differences over eps along X and Z; the zero vector
// when it has no length.
Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx);
// The same at a point whose coarse gap state the root search kept, with the
// octave weights given (five).
Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx,
                    const CoarseGapState& coarseAtP, const double* weights);
