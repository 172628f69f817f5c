#include "water/ShadeSample.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "water/GlintLobes.h"
#include "water/GlitterBrdf.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"

namespace {

inline double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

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

  // The glitter frame: z along the mean normal (world Y).
  static constexpr double kTx[3] = {0.0, 0.0, 1.0};
  static constexpr double kTy[3] = {1.0, 0.0, 0.0};
  const double lg[3] = {l[0], -l[2], l[1]};
  const double vg[3] = {r.towardEye[0], r.towardEye[2], r.towardEye[1]};
  const double ng[3] = {n[0], -n[2], n[1]};
  const double x = GlitterBrdf(lg, vg, ng, kTx, kTy, r.slopeVariance) * 200.0 * 5.0;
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
