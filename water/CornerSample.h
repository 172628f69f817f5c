// The reflection sample of a pixel taken from the job's traced corner grid.
#pragma once

#include <cstdint>

struct PixelRecord;
struct RenderContext;

// Copies a record's sample state (blur, surface hit, footprint) into the
// context before a lookup, with the jitter flag and no fixed level. Answers
// false, marking the record and clearing out, when the record has no source
// sample (a kind whose low five bits are below 2).
bool BeginSample(RenderContext& ctx, PixelRecord& record, bool jitter, float out[4]);

// The filtered colour seen at pixel (x, y): the point is the average of the
// four corner records' points, the footprint the differences of the bottom
// right one from its left and upper neighbours, widened by record (x, y)'s
// own spread on a wave hit. With jitter, levels and taps are chosen by noise.
void CornerSample(int32_t x, int32_t y, RenderContext& ctx, bool jitter, float out[4]);
