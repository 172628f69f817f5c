// Where the image shows the direction of a view ray reflected on the water.
#pragma once

#include "water/RenderContext.h"
#include "water/WaveVector.h"

// Reflects view ray D on normal N, tilted by the slope (s1, s2), turns the
// reflected ray upwards and projects it: the spin-frame point (v measured
// from the horizon) at which the image shows that direction.
Vec2d ReflectToImage(const Vec3d& D, const Vec3d& N, double s1, double s2,
                     const RenderContext& ctx);
