// The shading of one pixel from its four corner records: plain pixels take
// one sample, straight edges two blended samples, other edges a supersample.
#pragma once

#include <cstdint>

struct RenderContext;
struct ShadeSetup;

// Corner slots of PixelShade, by the records they come from.
enum : int {
  kCornerBottomRight = 0,  // record (x, y)
  kCornerBottomLeft = 1,   // record (x - 1, y)
  kCornerTopRight = 2,     // record (x, y - 1)
  kCornerTopLeft = 3,      // record (x - 1, y - 1)
};

// Edge flags of a pixel.
enum : int32_t {
  kEdgeAcross = 1,  // the left and right corners differ
  kEdgeDown = 2,    // the top and bottom corners differ
};

// Shading modes of ShadePixel.
enum : int {
  kShadeFlatPreview = 2,  // dialog preview, flat style: one corner sample
  kShadeFinal = 3,        // every render but the dialog preview
  kShadeWavePreview = 5,  // dialog preview, wave style: one jittered corner sample
};

// The working record of one pixel.
struct PixelShade {
  int32_t edgeFlags;
  int32_t sampleCount;
  int32_t cornerClass[4];
  int32_t cornerKind[4];
  int32_t cornerOutside[4];
  int32_t edgeCase;
  float colour[4];
  int32_t waterSamples;  // samples shaded as water (every kind but the picture's own)
};

// Shades pixel (x, y) of the job into out.colour.
void ShadePixel(int x, int y, RenderContext& ctx, const ShadeSetup& setup, int mode,
                PixelShade& out);
// The final-quality shading (mode 3); out's corners and edge flags are set.
void ShadeFinal(int x, int y, RenderContext& ctx, const ShadeSetup& setup, PixelShade& out);

// A shaded sample weighted by its own alpha and divided again, as the
// averaging of several samples would.
void NormaliseSample(float c[4]);
