// Shading: a traced record and its sampled colour into the colour of the sample
// (the sheen and glint lobes, sun glitter), the shading of one pixel from its four
// corner records, and whether the output keeps floating-point values above 1.
#pragma once

#include <cstdint>

// -----------------------------------------------------------------------------
// Glint lobes
// -----------------------------------------------------------------------------
// The sun-facing lobes of the water: the broad sheen, the sharp glint lobe
// and the specular glint built on it.

// Fifth-degree lobes that rise from 0 at x = 0.92.
double SheenLobe(double x);
double GlintLobe(double x);

// The glint of the light L seen along the view ray D on a surface with the
// unit normal N (all unit vectors, world axes).
double SpecularGlint(const double n[3], const double l[3], const double d[3]);

// -----------------------------------------------------------------------------
// Glitter brdf
// -----------------------------------------------------------------------------
// Sun glitter on a rough sea: an anisotropic Beckmann microfacet reflectance
// whose slope variance is the wave detail the level-of-detail weights took
// away.

// Reflectance for the light direction l, view direction v and normal n, with
// the tangent axes tx and ty and the slope variances (along tx, along ty).
// Vectors are unit length, in the glitter frame (z along the mean normal).
float GlitterBrdf(const double l[3], const double v[3], const double n[3], const double tx[3],
                  const double ty[3], const double sigma2[2]);
// The part of it that depends on the light alone (the squared cosine of the
// light's angle in the tangent plane), and the reflectance given that part:
// the light is the same for every sample of a render, so shading takes its
// arc tangent once.
float GlitterLightTerm(const double l[3], const double tx[3], const double ty[3]);
float GlitterBrdfLit(const double l[3], float cosL2, const double v[3], const double n[3],
                     const double tx[3], const double ty[3], const double sigma2[2]);

// The glitter frame of the water's shading: z along the mean normal (world Y).
inline constexpr double kGlitterTx[3] = {0.0, 0.0, 1.0};
inline constexpr double kGlitterTy[3] = {1.0, 0.0, 0.0};

// Smith's masking term for a direction at cosine mu to the normal over
// slopes of variance s; never negative.
float Lambda(float mu, double s);

// -----------------------------------------------------------------------------
// Shade sample
// -----------------------------------------------------------------------------
// Turns one traced record plus the colour sampled at its source point into
// the colour of that sample.

struct PixelRecord;
struct RenderContext;

// What shading needs that is the same for every sample of a job.
struct ShadeSetup {
  double light[3];      // the light direction as a unit vector (zero when it has no length)
  double fresnelPower;  // 4 - 3.5 x brillianceFrac: the view-angle blend's exponent
  float glitterLight;   // GlitterLightTerm of the light in the glitter frame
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

// -----------------------------------------------------------------------------
// Shade pixel
// -----------------------------------------------------------------------------
// The shading of one pixel from its four corner records: plain pixels take
// one sample, straight edges two blended samples, other edges a supersample.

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

// -----------------------------------------------------------------------------
// Float output
// -----------------------------------------------------------------------------
// Whether the image a render writes keeps 32-bit floating-point channels, so
// that shaded values above 1 survive.

struct FilterRecord;
struct ParamBlock;
struct WorkingBlock;

// renderTarget 0: the host image is RGB96 or Gray32 or 32 bits deep;
// renderTarget 2: the offline output image is GrayFloat or RgbaFloat;
// the dialog preview (and anything missing): false.
bool FloatOutput(const ParamBlock& params, const FilterRecord* host, const WorkingBlock* working);
// The same for the current call (gParams, gFilterRecord, gGlobals).
bool FloatOutput();
