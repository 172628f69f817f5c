// The average of several shaded samples of one pixel.
#pragma once

#include <cstdint>

struct PixelShade;
struct RenderContext;
struct ShadeSetup;

// Sub-modes of Supersample.
enum : int {
  kSuperGrid = 0,            // a row, a column or a 5 x 5 grid by the pixel's edge flags
  kSuperSingle = -1,         // one traced sample at the base point
  kSuperJitteredCorner = -3, // one jittered sample from the corner grid
};

// Shades samples on a grid about the pixel-relative point (baseX, baseY)
// (0, 0 the pixel's top-left corner, 1, 1 its bottom-right) and averages them
// weighted by alpha into out.colour; out.sampleCount is the number taken.
// The grid of kSuperGrid follows out.edgeFlags: across the pixel in 17 steps
// for bit 0, down it for bit 1, 5 x 5 for both.
void Supersample(int32_t x, int32_t y, float baseX, float baseY, RenderContext& ctx,
                 const ShadeSetup& setup, int subMode, PixelShade& out);
