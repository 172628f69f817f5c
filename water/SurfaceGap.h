// The height of a point above the wave surface of the 3-D style.
#pragma once

#include "water/RenderContext.h"
#include "water/WaveVector.h"

// P.Y minus the surface height at (P.X, P.Z), all five octaves plus the
// rings: negative below the surface.
double SurfaceGap(const Vec3d& P, const RenderContext& ctx);
// The same with octaves 0 to 3 only, for the root search.
double CoarseSurfaceGap(const Vec3d& P, const RenderContext& ctx);

// SurfaceGap at two points, evaluated together.
void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ);

// A gap evaluation after its first four octaves: the turned lattices, the
// next amplitude and frequency, the octave sum so far and the ring term.
struct CoarseGapState {
  Vec2d a, b;
  double amp, freq;
  double total;
  float ring;
};
// CoarseSurfaceGap, keeping its state for SurfaceGapAfterCoarse.
double CoarseSurfaceGapKept(const Vec3d& P, const RenderContext& ctx, CoarseGapState& kept);
// SurfaceGap at the point a coarse evaluation kept its state for: adds the
// fifth octave to the four already summed (the same sum, in the same order).
double SurfaceGapAfterCoarse(const Vec3d& P, const CoarseGapState& coarse,
                             const RenderContext& ctx);
// CoarseSurfaceGap at the eye (0, eyeY, 0), from the octave values there that
// PrepareEyeGap keeps in the context.
double CoarseSurfaceGapAtEye(double eyeY, const RenderContext& ctx);
// The evaluations of rays traced together, each with its own octave weights
// (five) instead of the context's octaveWeight.
// CoarseSurfaceGapKept at count (1 to 4) points, point p with weights[p].
void CoarseSurfaceGapsKept(const Vec3d* P, int count, const RenderContext& ctx,
                           const double* const* weights, double* gaps, CoarseGapState* kept);
void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ, const double* weights);
double SurfaceGapAfterCoarse(const Vec3d& P, const CoarseGapState& coarse,
                             const RenderContext& ctx, const double* weights);
double CoarseSurfaceGapAtEye(double eyeY, const RenderContext& ctx, const double* weights);
// The three gaps of a surface normal at once: g0 = SurfaceGapAfterCoarse(P),
// gapX and gapZ the SurfaceGapPair of the points eps along X and along Z.
void NormalGaps(const Vec3d& P, double eps, const CoarseGapState& coarse,
                const RenderContext& ctx, const double* weights, double& g0, double& gapX,
                double& gapZ);

// The octave values and ring term at X = Z = 0, the eye's foot, which every
// view ray's root search starts from. Run after the other wave tables.
void PrepareEyeGap(RenderContext& ctx);
