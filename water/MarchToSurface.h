// The search for where a view ray first meets the wave surface.
#pragma once

#include "water/RenderContext.h"
#include "water/SurfaceGap.h"
#include "water/WaveVector.h"

// Regula falsi over [0, maxMarch] along eye + t ray on the coarse surface,
// five steps. Returns false, leaving P untouched, when the far end is still
// above the surface; otherwise writes the last interpolated point to P.
bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P);
// The same, keeping the coarse gap's state at P (when it returns true) so
// that the full gap there costs one more octave.
bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P,
                    CoarseGapState& atP);

// One root search of a ray traced with others: its march length and octave
// weights given, not the context's.
struct MarchRay {
  Vec3d ray;
  double maxMarch;
  const double* weights;
  bool found;        // out: MarchToSurface's answer
  Vec3d P;           // out: written as MarchToSurface writes it
  CoarseGapState atP;
};
// The searches of count (1 to kMaxRaysTogether) rays from one eye, in step
// with each other; each gives what MarchToSurface gives it alone.
constexpr int kMaxRaysTogether = 4;
void MarchToSurfaceTogether(const Vec3d& eye, MarchRay* rays, int count, const RenderContext& ctx);
