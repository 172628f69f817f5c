// The rings of ripples around the nine jittered ripple centres.
#pragma once

#include "water/RenderContext.h"
#include "water/WaveVector.h"

// Height of the ring term at P (only X and Z are read); 0 when the ripple
// centre lies on or above the horizon.
double RingRipples(const Vec3d& P, const RenderContext& ctx);
