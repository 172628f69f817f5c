// Anti-aliasing of a straight edge through a pixel from two samples blended
// by the area the edge cuts off.
#pragma once

#include <cstdint>

struct PixelShade;
struct RenderContext;
struct ShadeSetup;

// For corner patterns 1..6 of out.edgeCase: finds where the edge crosses the
// pixel's sides, shades one sample on each side and blends them by covered
// area into out.colour (sampleCount 2). False when a crossing search meets a
// third class; out.colour is then unchanged.
bool AnalyticEdge(int32_t x, int32_t y, RenderContext& ctx, const ShadeSetup& setup,
                  PixelShade& out);
