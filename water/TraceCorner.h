// Tracing one sample position of a job: what the viewer sees there.
#pragma once

#include <cstdint>

struct PixelRecord;
struct RenderContext;
struct TileJob;

// Traces sample position (x, y) of the job's sample space (record (x, y) of
// the grid sits at the bottom-right corner of pixel (x, y)) into record,
// with seed choosing the cached octave weights.
void TraceCorner(float x, float y, RenderContext& ctx, PixelRecord& record, const TileJob& job,
                 uint32_t seed);

// TraceCorner of count positions (1 to 4) one after the other (the same
// records and the same context afterwards), the wave rays cast together.
// With weights, style 2 reports how each ray came by its octave weights.
void TraceCorners(int count, const float* x, const float* y, RenderContext& ctx,
                  PixelRecord* const* records, const TileJob& job, const uint32_t* seed,
                  struct WaveRayWeights* weights = nullptr);

// The seed of the pixel or corner (x, y).
inline uint32_t PixelSeed(int32_t x, int32_t y) { return uint32_t((x * 7607) ^ (y * 661)); }
