// The dialog preview's guides drawn over the water: dashed horizon and
// offset lines and the cross of the ripple centre.
#pragma once

#include <cstdint>

struct RenderContext;

// Composites the guides at pixel (x, y) over colour (r, g, b, a); the caller
// draws them in the dialog preview only.
void DrawPreviewOverlays(int32_t x, int32_t y, const RenderContext& ctx, float colour[4]);
