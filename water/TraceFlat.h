// The tracer of the flat style: a 2-D mirror about the offset line,
// displaced by noise waves and rings.
#pragma once

struct PixelRecord;
struct RenderContext;

// Traces the spin-frame point (u, v) into record: above the offset line the
// image itself (kind 3), below it the displaced mirror image (kind 2).
void TraceFlat(float u, float v, const RenderContext& ctx, PixelRecord& record);
