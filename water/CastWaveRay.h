// The 3-D part of the wave tracer: the camera ray into the wave field.
#pragma once

#include "water/OctaveWeights.h"
#include "water/RenderContext.h"
#include "water/WaveVector.h"

struct PixelRecord;

// What the camera ray through the spin-frame point (u, v) shows.
struct WaveRayResult {
  Vec2d seen;       // spin-frame point (v from the horizon) the image shows
  Vec2d tiltedX;    // the same for the normal tilted by slope (0.01, 0)
  Vec2d tiltedZ;    // and by slope (0, 0.01); both only for a water hit
  double slopeSigma[2];  // the ray's slopeSigma (the context's after its weights)
};

// Casts the ray and fills record's kind (4 water hit, 7 no water),
// surfaceHit, hitPoint, normal, viewDir, towardEye, slopeVariance and
// blurAmount. A ray that is level or rising, that finds no crossing of the
// surface, or whose hit lies beyond the offset line's depth is no water and
// shows its own point.
WaveRayResult CastWaveRay(double u, double v, RenderContext& ctx, PixelRecord& record);

// count rays (1 to 4) cast one after the other, CastWaveRay(u[i], v[i],
// records[i]) for i = 0, 1, ..., with the same results and the same context
// afterwards; their root searches run in step.
void CastWaveRays(int count, const double* u, const double* v, RenderContext& ctx,
                  PixelRecord* const* records, WaveRayResult* results,
                  struct WaveRayWeights* weights = nullptr);

// How a ray of CastWaveRays came by its octave weights, and the context's
// cache right after it did.
struct WaveRayWeights {
  bool descends;   // the ray went down to the water and took weights
  bool ownWeights; // ... computed at its own point (its seed was not lodSeed)
  OctaveWeightCache after;
};
