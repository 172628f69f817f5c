// The tracer of the 3-D style: a camera ray into the wave field, reflected
// back into the image.
#pragma once

struct PixelRecord;
struct RenderContext;

// Traces the spin-frame point (u, v) into record: the sample point and, for
// a water hit, the footprint of the reflection.
void TraceWave(double u, double v, RenderContext& ctx, PixelRecord& record);
// TraceWave of count points (1 to 4) one after the other, their rays cast
// together (CastWaveRays).
void TraceWaves(int count, const double* u, const double* v, RenderContext& ctx,
                PixelRecord* const* records, struct WaveRayWeights* weights = nullptr);
