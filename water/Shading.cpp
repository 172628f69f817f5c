// Shading: lobes, glitter, samples, pixels and the float output.
#include "water/Shading.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/TiledImage.h"
#include "platform/PluginApi.h"
#include "settings/ParamBlock.h"
#include "water/PixelLoop.h"
#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/Trace.h"
#include "water/WaveField.h"

// -----------------------------------------------------------------------------
// Glint lobes
// -----------------------------------------------------------------------------

double SheenLobe(double x) {
  const double d = x - 0.92;
  if (d <= 0.0) return 0.0;
  return d * (0.110237 + d * (4.73301 + d * (133.759 + d * (2798.76 + d * 46240.4))));
}

double GlintLobe(double x) {
  const double d = x - 0.92;
  if (d <= 0.0) return 0.0;
  return d * (0.43816 + d * (14.0497 + d * (295.247 + d * (4573.13 + d * 55672.8))));
}

double SpecularGlint(const double n[3], const double l[3], const double d[3]) {
  const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
  const double r[3] = {d[0] - 2.0 * dn * n[0], d[1] - 2.0 * dn * n[1], d[2] - 2.0 * dn * n[2]};
  const double lr = l[0] * r[0] + l[1] * r[1] + l[2] * r[2];
  const double s = 1.0 - (1.0 - lr) * 1.3;
  const double lobe = GlintLobe(s > 0.0 ? s : 0.0);
  const double m = 1.0 + dn;  // 1 - cosN with cosN = -(D . N)
  double f = 0.98 * (m * m * m * m * m) + 0.02;
  if (f < 0.0) f = 0.0;
  if (f > 1.0) f = 1.0;
  return (f + 1.0) * (lobe * 2.70571) * 0.5;
}

// -----------------------------------------------------------------------------
// Glitter brdf
// -----------------------------------------------------------------------------

namespace {

inline double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

constexpr double kSqrtPi = 1.77245385091;

}  // namespace

float Lambda(float mu, double s) {
  const double m = mu;
  const float v = static_cast<float>(m / std::sqrt((1.0 - m * m) * 2.0 * s));
  const double vd = v;
  // e^(-v^2) once, for the term and for Erfc(v), which takes the same power.
  const double e = std::exp(-vd * vd);
  const double r = (e - ErfcWithExp(vd, e) * vd * kSqrtPi) / (vd * 2.0 * kSqrtPi);
  // Grazing directions (mu at or past 1 after rounding) give no number; the
  // masking term tends to 0 there, like any negative result.
  return r > 0.0 ? static_cast<float>(r) : 0.0f;
}

float GlitterLightTerm(const double l[3], const double tx[3], const double ty[3]) {
  const float tanL = static_cast<float>(std::atan2(Dot(l, ty), Dot(l, tx)));
  return 1.0f / (tanL * tanL + 1.0f);
}

float GlitterBrdf(const double l[3], const double v[3], const double n[3], const double tx[3],
                  const double ty[3], const double sigma2[2]) {
  return GlitterBrdfLit(l, GlitterLightTerm(l, tx, ty), v, n, tx, ty, sigma2);
}

float GlitterBrdfLit(const double l[3], float cosL2, const double v[3], const double n[3],
                     const double tx[3], const double ty[3], const double sigma2[2]) {
  if (Dot(n, l) < 0.0) return 0.0f;

  double h[3] = {l[0] + v[0], l[1] + v[1], l[2] + v[2]};
  const double len = std::sqrt(Dot(h, h));
  if (len > 0.0) {
    h[0] /= len;
    h[1] /= len;
    h[2] /= len;
  }

  const double zh = Dot(h, n);
  const float zetaX = static_cast<float>(Dot(h, tx) / zh);
  const float zetaY = static_cast<float>(Dot(h, ty) / zh);
  float zl = static_cast<float>(Dot(l, n));
  float zv = static_cast<float>(Dot(v, n));

  const float zetaX2 = zetaX * zetaX;
  const float zetaY2 = zetaY * zetaY;
  const double p = std::exp(-0.5 * (zetaX2 / sigma2[0] + zetaY2 / sigma2[1])) /
                   (std::sqrt(sigma2[0] * sigma2[1]) * 6.283185307);

  const float tanV = static_cast<float>(std::atan2(Dot(v, ty), Dot(v, tx)));
  const float cosV2 = 1.0f / (tanV * tanV + 1.0f);
  const double sigmaV2 = (1.0 - cosV2) * sigma2[1] + cosV2 * sigma2[0];
  const double sigmaL2 = (1.0 - cosL2) * sigma2[1] + cosL2 * sigma2[0];

  const double m = 1.0 - Dot(v, h);
  const float fresnel = static_cast<float>(0.98 * (m * m * m * m * m) + 0.02);

  if (zl < 0.01f) zl = 0.01f;
  if (zv < 0.01f) zv = 0.01f;

  const float zh2 = static_cast<float>(zh * zh);
  const double denom =
      (Lambda(zl, sigmaL2) + 1.0 + Lambda(zv, sigmaV2)) * zv * zh2 * zh2 * 4.0;
  return static_cast<float>(fresnel * p / denom);
}

// -----------------------------------------------------------------------------
// Shade sample
// -----------------------------------------------------------------------------

namespace {

// Dot is the glitter's, above.

constexpr int32_t kUpperWordOfOne = 1072632447;

// The colour is single precision before the contrast curve. GCC 12 at -O3
// vectorises the curve on the double the colour was rounded from, skipping
// the rounding; the empty asm hands the compiler the rounded value as it is.
inline float KeepSingle(float v) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm("" : "+x"(v));
#endif
  return v;
}

void ShadeWaveHit(float c[4], const RenderContext& ctx, const PixelRecord& r,
                  const ShadeSetup& setup) {
  const double* n = r.normal;
  const double* d = r.viewDir;
  const double* l = setup.light;

  double cosV = -Dot(d, n);
  if (!(cosV > 0.0)) cosV = 0.0;
  const double f = ExponentBitPower(1.0 - cosV, setup.fresnelPower);

  double base[3];
  for (int i = 0; i < 3; ++i) base[i] = ctx.waterTint[i] + (c[i] - ctx.waterTint[i]) * f;

  const double crest = (r.hitPoint[1] - ctx.waveAmplitude) * 0.18 * 0.001;
  const double sheen = SheenLobe(Dot(l, n) * 0.4 + 0.6) * 0.12;
  for (int i = 0; i < 3; ++i) {
    base[i] += ctx.crestColour[i] * crest;
    base[i] += ctx.crestColour[i] * sheen;
  }

  const double glow = SpecularGlint(n, l, d);

  const double lg[3] = {l[0], -l[2], l[1]};
  const double vg[3] = {r.towardEye[0], r.towardEye[2], r.towardEye[1]};
  const double ng[3] = {n[0], -n[2], n[1]};
  const double x =
      GlitterBrdfLit(lg, setup.glitterLight, vg, ng, kGlitterTx, kGlitterTy, r.slopeVariance) *
      200.0 * 5.0;
  const double y = x < 1.413 ? std::pow(x * 0.38317, 0.45454545454545453) : 1.0 - std::exp(-x);

  const double k = (y + glow) * 1.8;
  float w = setup.contrast;
  if (d[1] > -0.05) w = static_cast<float>((1.0 - d[1] / -0.05) * ((w + 1.0) * 0.5 - w) + w);
  GlitterAndContrast(base, ctx.glitterColour, k, w, c);

  if (!setup.floatOutput) {
    for (int i = 0; i < 4; ++i) {
      if (c[i] < 0.0f) c[i] = 0.0f;
      if (c[i] > 1.0f) c[i] = 1.0f;
    }
  }
}

}  // namespace

ShadeSetup PrepareShadeSetup(const RenderContext& ctx, bool floatOutput) {
  ShadeSetup s{};
  const double* l = ctx.lightDir;
  const double len = std::sqrt(Dot(l, l));
  for (int i = 0; i < 3; ++i) s.light[i] = len > 0.0 ? l[i] / len : 0.0;
  const double lg[3] = {s.light[0], -s.light[2], s.light[1]};
  s.glitterLight = GlitterLightTerm(lg, kGlitterTx, kGlitterTy);
  s.fresnelPower = 4.0 - 3.5 * static_cast<double>(ctx.brillianceFrac);
  s.contrast = ctx.brillianceFrac * 0.7f + 0.3f;
  s.floatOutput = floatOutput;
  return s;
}

void GlitterAndContrast(const double base[3], const double glitter[3], double k, float w,
                        float c[3]) {
  for (int i = 0; i < 3; ++i) c[i] = KeepSingle(static_cast<float>(base[i] + glitter[i] * k));
  for (int i = 0; i < 3; ++i) {
    const double v = c[i];
    const double v2 = v * v;
    c[i] = static_cast<float>((v - v2) * w + v2);
  }
}

double ExponentBitPower(double base, double exponent) {
  uint64_t bits;
  std::memcpy(&bits, &base, sizeof bits);
  const int32_t e = static_cast<int32_t>(bits >> 32);
  const double scaled = exponent * static_cast<double>(e - kUpperWordOfOne) + kUpperWordOfOne;
  // Out of the 32-bit range (only for a base of 0 with a steep exponent) the
  // word becomes the integer-indefinite 0x80000000, which reads as -0.
  int32_t k = INT32_MIN;
  if (scaled > -2147483649.0 && scaled < 2147483648.0) k = static_cast<int32_t>(scaled);
  const uint64_t out = static_cast<uint64_t>(static_cast<uint32_t>(k)) << 32;
  double f;
  std::memcpy(&f, &out, sizeof f);
  return f;
}

void ShadeSample(float c[4], const RenderContext& ctx, const PixelRecord& record,
                 const ShadeSetup& setup) {
  switch (record.kind & 31) {
    case kRecordFlatWater: {
      const float mix = record.mix;
      for (int i = 0; i < 3; ++i) c[i] = ctx.waterColour[i] + (c[i] - ctx.waterColour[i]) * mix;
      break;
    }
    case kRecordWaveHit:
      ShadeWaveHit(c, ctx, record, setup);
      break;
    default:
      break;  // the unchanged image
  }
}

// -----------------------------------------------------------------------------
// Shade pixel
// -----------------------------------------------------------------------------

namespace {

inline bool Differ(const PixelRecord& a, const PixelRecord& b) {
  return a.kind != b.kind || a.outside != b.outside;
}

// One sample of the grid's record (x, y), shaded and normalised.
void ShadeCorner(int32_t x, int32_t y, RenderContext& ctx, const ShadeSetup& setup,
                 const PixelRecord& corner, PixelShade& out) {
  CornerSample(x, y, ctx, false, out.colour);
  ShadeSample(out.colour, ctx, corner, setup);
  if (!KeepsPicture(corner)) ++out.waterSamples;
  NormaliseSample(out.colour);
  out.sampleCount = 1;
}

}  // namespace

void NormaliseSample(float c[4]) {
  const float a = c[3];
  if (a > 0.0f) {
    for (int i = 0; i < 3; ++i) c[i] = c[i] * a / a;
  } else {
    for (int i = 0; i < 3; ++i) c[i] = c[i] * a;
  }
}

void ShadePixel(int x, int y, RenderContext& ctx, const ShadeSetup& setup, int mode,
                PixelShade& out) {
  out.colour[0] = out.colour[1] = out.colour[2] = out.colour[3] = 0.0f;
  out.sampleCount = 0;
  out.waterSamples = 0;
  out.edgeFlags = 0;
  out.edgeCase = 0;

  const PixelRecord* corners[4] = {GridRecord(ctx, x, y), GridRecord(ctx, x - 1, y),
                                   GridRecord(ctx, x, y - 1), GridRecord(ctx, x - 1, y - 1)};
  for (const PixelRecord* r : corners)
    if (r == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    out.cornerKind[i] = corners[i]->kind;
    out.cornerOutside[i] = static_cast<int32_t>(corners[i]->outside);
    out.cornerClass[i] = RecordClass(*corners[i]);
  }
  const PixelRecord& br = *corners[kCornerBottomRight];
  const PixelRecord& bl = *corners[kCornerBottomLeft];
  const PixelRecord& tr = *corners[kCornerTopRight];
  const PixelRecord& tl = *corners[kCornerTopLeft];
  if (Differ(tl, tr) || Differ(bl, br)) out.edgeFlags |= kEdgeAcross;
  if (Differ(br, tr) || Differ(bl, tl)) out.edgeFlags |= kEdgeDown;

  switch (mode) {
    case kShadeFinal:
      ShadeFinal(x, y, ctx, setup, out);
      break;
    case kShadeWavePreview:
      Supersample(x, y, 0.5f, 0.5f, ctx, setup, kSuperJitteredCorner, out);
      break;
    case kShadeFlatPreview:
      ShadeCorner(x, y, ctx, setup, br, out);
      break;
    default:
      break;
  }
}

void ShadeFinal(int x, int y, RenderContext& ctx, const ShadeSetup& setup, PixelShade& out) {
  const PixelRecord* corner = GridRecord(ctx, x, y);
  if (corner == nullptr || ctx.job == nullptr) return;

  if (out.edgeFlags == 0) {
    // The centre can still differ from corners that all agree.
    PixelRecord centre;
    if (!TakeCentreAhead(x, y, ctx, centre))
      TraceCorner(static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, ctx, centre,
                  *ctx.job, PixelSeed(x, y));
    if (!Differ(centre, *corner)) {
      ShadeCorner(x, y, ctx, setup, *corner, out);
      return;
    }
    out.edgeFlags = kEdgeAcross | kEdgeDown;
  }

  out.edgeCase = ClassifyCorners(out);
  if (out.edgeCase >= 1 && out.edgeCase <= 6 && AnalyticEdge(x, y, ctx, setup, out)) return;
  Supersample(x, y, 0.5f, 0.5f, ctx, setup, kSuperGrid, out);
}

// -----------------------------------------------------------------------------
// Float output
// -----------------------------------------------------------------------------

bool FloatOutput(const ParamBlock& params, const FilterRecord* host, const WorkingBlock* working) {
  switch (params.renderTarget) {
    case kTargetHostImage:
      return host != nullptr && (host->imageMode == plugInModeRGB96 ||
                                 host->imageMode == plugInModeGray32 || host->depth == 32);
    case kTargetOfflineImage: {
      const TiledImage* out = working != nullptr ? working->renderOutput : nullptr;
      return out != nullptr && (out->format == GrayFloat || out->format == RgbaFloat);
    }
    default:
      return false;
  }
}

bool FloatOutput() {
  if (gParams == nullptr) return false;
  return FloatOutput(*gParams, gFilterRecord,
                     gGlobals != nullptr ? gGlobals->workingBlock : nullptr);
}
