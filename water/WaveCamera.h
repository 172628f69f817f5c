// The viewer of the wave scene: an eye above the mean water plane looking
// along +Z, and the rays through points of the spin frame.
#pragma once

#include "water/RenderContext.h"
#include "water/WaveVector.h"

// Eye height above the mean water plane.
inline double CameraHeight(const RenderContext& ctx) { return ctx.altitudeFrac * 20.0 + 1.1; }

// The unit camera ray through the spin-frame point (a, b), b measured
// downwards from the horizon line.
inline Vec3d CameraRay(double a, double b, const RenderContext& ctx) {
  return Normalise(Vec3d{a, -b, ctx.focalLength});
}
