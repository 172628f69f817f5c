// The tracer of the 3-D style: a camera ray into the wave field, reflected
// back into the image.
#pragma once

struct PixelRecord;
struct RenderContext;

// Traces the spin-frame point (u, v) into record: the sample point and, for
// a water hit, the footprint of the reflection.
void TraceWave(double u, double v, RenderContext& ctx, PixelRecord& record);
// TraceWave of two points one after the other, their rays cast together
// (CastWaveRays2).
void TraceWaves2(const double u[2], const double v[2], RenderContext& ctx,
                 PixelRecord* const records[2]);
