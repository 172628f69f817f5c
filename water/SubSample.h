// A reflection sample at a sub-pixel position, traced on the spot.
#pragma once

#include <cstdint>

struct FootprintCache;
struct PixelRecord;
struct RenderContext;

// Traces the pixel-relative position (px, py) of pixel (x, y) (sample space
// x + px - 1, y + py - 1) into record and samples the source image there with
// the footprint of the record's class, estimated once per class through the
// cache. Jitter stays off.
void SubSample(int32_t x, int32_t y, float px, float py, RenderContext& ctx, FootprintCache& cache,
               float out[4], PixelRecord& record);
