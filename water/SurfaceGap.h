// The height of a point above the wave surface of the 3-D style.
#pragma once

#include "water/RenderContext.h"
#include "water/WaveVector.h"

// P.Y minus the surface height at (P.X, P.Z), all five octaves plus the
// rings: negative below the surface.
double SurfaceGap(const Vec3d& P, const RenderContext& ctx);
// The same with octaves 0 to 3 only, for the root search.
double CoarseSurfaceGap(const Vec3d& P, const RenderContext& ctx);
