// The filtered colour of the source image over a sample's footprint: an
// elliptical, anisotropic filter along the footprint's major axis that never
// reaches across the offset line, averages colours as root mean square and
// blurs by moving towards coarser levels.
#pragma once

struct RenderContext;
struct TiledImage;
struct Footprint;

// Which footprint axes are valid.
enum : int {
  kFootprintBoth = 0,
  kFootprintSecondOnly = 1,  // axis 1 is missing: use axis 2 for both
  kFootprintFirstOnly = 2,   // axis 2 is missing: use axis 1 for both
  kFootprintNone = 3,        // no footprint: sample at ctx.fixedLod
};

// The colour at (u, v) (normalised) over the footprint. Reads the per-sample
// state of ctx (fixedLod, useFixedLod, sampleBlur, jitter) and leaves the
// level it chose in fixedLod.
void FilteredLookup(const Footprint& footprint, float u, float v, int mode,
                    const TiledImage& image, RenderContext& ctx, float out[4]);
