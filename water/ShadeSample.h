// Turns one traced record plus the colour sampled at its source point into
// the colour of that sample.
#pragma once

struct PixelRecord;
struct RenderContext;

// What shading needs that is the same for every sample of a job.
struct ShadeSetup {
  double light[3];      // the light direction as a unit vector (zero when it has no length)
  double fresnelPower;  // 4 - 3.5 x brillianceFrac: the view-angle blend's exponent
  float contrast;       // brillianceFrac x 0.7 + 0.3: weight of the contrast curve
  bool floatOutput;     // the target keeps values above 1 (no clamping)
};

ShadeSetup PrepareShadeSetup(const RenderContext& ctx, bool floatOutput);

// base ^ exponent for base in [0, 1] by scaling the upper word of the f64
// base about that of 1.0 (the lower word becomes 0).
double ExponentBitPower(double base, double exponent);

// The end of a wave hit's shading: c = base + glitter k, each in single
// precision, then the contrast curve c = (c - c^2) w + c^2 in double from it.
void GlitterAndContrast(const double base[3], const double glitter[3], double k, float w,
                        float c[3]);

// Changes c (r, g, b, a) in place by the record's kind: flat-style water
// mixes with the water colour, a wave hit gets the full water shading, the
// unchanged image passes through.
void ShadeSample(float c[4], const RenderContext& ctx, const PixelRecord& record,
                 const ShadeSetup& setup);
