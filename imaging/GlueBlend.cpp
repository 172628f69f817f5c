#include "imaging/GlueBlend.h"

#include <cmath>

#include "imaging/BlendColour.h"
#include "imaging/BlendOps.h"
#include "imaging/ColourTable.h"
#include "imaging/GlueModeName.h"

namespace {

constexpr int64_t kOne = kBlendOne;
constexpr int64_t kHalf = kBlendHalf;
constexpr float kInv15 = 3.0517578e-5f;  // 1 / 32768
constexpr float kTwoPi = 6.2831855f;
constexpr double kInv30 = 9.3132257462e-10;  // 2^-30

// Superlay squares its inputs twice; beyond +-2^24 (512.0) its product would
// pass even 128 bits. Its 32-bit form already overflows for any input beyond
// about +-139700, so limiting the inputs there changes no result that form
// could give.
constexpr int64_t kSuperlayLimit = int64_t(1) << 24;

// trunc(c x 32768), saturated to the 32-bit range; NaN gives 0.
inline int32_t To15(float c) {
  const float x = c * 32768.0f;
  if (x >= 2147483648.0f) return INT32_MAX;
  if (x >= -2147483648.0f) return int32_t(x);
  return x < 0.0f ? INT32_MIN : 0;
}

inline float Unit(int64_t v) { return float(v) * kInv15; }
inline float Unit(BlendWide v) { return float(v) * kInv15; }
// A float result in 15-bit units, truncated toward zero like To15: saturated
// to the 32-bit range, NaN gives 0. (Only water far above 1.0 gets there.)
inline float UnitTrunc(float x) {
  if (x >= 2147483648.0f) return 65536.0f;
  if (x >= -2147483648.0f) return std::trunc(x) * kInv15;
  return x < 0.0f ? -65536.0f : 0.0f;
}

inline int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
inline int64_t Abs(int64_t v) { return v < 0 ? -v : v; }
inline int64_t Narrow(BlendWide v) { return int64_t(v); }  // callers show it fits

// The pixel being blended: 15-bit channels and the float values the colour
// operations see (15-bit value / 32768), plus the unquantised floats.
struct Pixels {
  int64_t w[3], s[3];
  float wf[3], sf[3];  // 15-bit / 32768
  float W[4], S[4];    // as given
};

template <class Mode>
inline void EachChannel(const Pixels& px, float out[3], Mode mode) {
  for (int c = 0; c < 3; ++c) out[c] = Unit(mode(px.w[c], px.s[c]));
}

// Modes whose per-channel result is a float in 15-bit units, truncated.
template <class Mode>
inline void EachChannelFloat(const Pixels& px, float out[3], Mode mode) {
  for (int c = 0; c < 3; ++c) out[c] = UnitTrunc(mode(px.w[c], px.s[c]));
}

inline void StoreRgb(const float rgb[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = UnitTrunc(rgb[c] * 32768.0f);
}

inline HslColour Hsl(const float c[3]) { return BlendHsl(c[0], c[1], c[2]); }
inline float LumaUnit(const int64_t c[3]) { return float(BlendLuma(c[0], c[1], c[2])) * kInv15; }

// 1 - (1 - tent(l))^4
inline float TentWeight(float l) {
  const float t = 1.0f - BlendTent(l), t2 = t * t;
  return 1.0f - t2 * t2;
}

BlendWide Superlay(int64_t w, int64_t s) {
  w = Clamp(w, -kSuperlayLimit, kSuperlayLimit);
  s = Clamp(s, -kSuperlayLimit, kSuperlayLimit);
  const int64_t p = (s * w) >> 15;                                      // |p| <= 2^33
  const int64_t a = Narrow((BlendWide(kOne - p) * (kOne - p)) >> 15);  // <= 2^52
  const int64_t q = ((kOne - w) * s) >> 15;
  const int64_t e = kOne - q - w;
  const int64_t c = Narrow((BlendWide(e) * e) >> 15);
  const int64_t m = kOne - a;
  if (m >= kHalf) return kOne - ((BlendWide(c) * a) >> 14);
  return (BlendWide(kOne - c) * m) >> 14;
}

BlendWide SoftLight(int64_t w, int64_t s) {
  if (w < kHalf) return (BlendWide(w) * s + BlendWide((s * s) >> 15) * (kHalf - w)) >> 14;
  // On 8-bit values.
  const int64_t k = 255 - s / 128, v = w / 128;
  const BlendWide t = (BlendWide((k * k) >> 8) * (v - 130) + BlendWide(258 - v) * k) >> 7;
  return (255 - t) * 128;
}

int64_t VividA(int64_t w, int64_t s) {
  // On 8-bit values.
  int64_t a = ((w + 1) >> 7) & 511, b = ((s + 1) >> 7) & 511;
  if (a > 255) a = 255;
  if (b > 255) b = 255;
  const int64_t t = a < 128 ? ((b - 255) * 256) / (2 * a + 1) + 255 : (b * 256) / (511 - 2 * a);
  if (t < 0) return 0;
  if (t >= 255) return kOne;
  return (t << 7) | (t >> 1);
}

int64_t Burn(int64_t w, int64_t s) {
  const int64_t d = w + 1;
  // Only a negative water channel can make the divisor 0: take the limit.
  if (d == 0) return s >= kOne ? kOne : 0;
  return Clamp(((s - kOne) * kOne) / d + kOne, 0, kOne);
}

// North, south, east and west mix each channel with a neighbouring one:
// `other` is 1 for the next channel (R <- G <- B <- R), 2 for the previous.
void ByWaterNeighbour(const Pixels& px, int other, float out[3]) {
  for (int c = 0; c < 3; ++c) {
    const int64_t o = px.w[(c + other) % 3];
    out[c] = Unit(Narrow(BlendDot(px.w[c], kOne - o, px.s[c], o) >> 15));
  }
}
void BySourceNeighbour(const Pixels& px, int other, float out[3]) {
  for (int c = 0; c < 3; ++c) {
    const int64_t o = px.s[(c + other) % 3];
    out[c] = Unit(Narrow(BlendDot(px.s[c], o, kOne - o, px.w[c]) >> 15));
  }
}

// Bright (28) and dim (29): the whole colour of the lighter or darker pixel.
void ByLuma(const Pixels& px, bool takeBrighter, float out[3]) {
  const int64_t lw = (77 * px.w[0] + 150 * px.w[1] + 28 * px.w[2]) & ~int64_t(255);
  const int64_t ls = (77 * px.s[0] + 150 * px.s[1] + 28 * px.s[2]) & ~int64_t(255);
  const bool source = takeBrighter ? lw < ls : lw > ls;
  for (int c = 0; c < 3; ++c) out[c] = Unit(source ? px.s[c] : px.w[c]);
}

// Wax (46) and wane (47): mix towards water by its saturation (or the lack
// of it), strongest at mid lightness.
void Wax(const Pixels& px, bool wane, float out[3]) {
  const HslColour hw = Hsl(px.wf);
  const float k = (wane ? 1.0f - hw.s : hw.s) * TentWeight(hw.l);
  for (int c = 0; c < 3; ++c) out[c] = UnitTrunc(float(px.s[c]) * (1.0f - k) + k * float(px.w[c]));
}

void Frontal(const Pixels& px, float out[3]) {
  const HslColour hw = Hsl(px.wf), hs = Hsl(px.sf);
  const float cwx = std::cos(kTwoPi * hw.h) * hw.s, cwy = std::sin(kTwoPi * hw.h) * hw.s;
  const float csx = std::cos(kTwoPi * hs.h) * hs.s, csy = std::sin(kTwoPi * hs.h) * hs.s;
  const float k = TentWeight(hs.l) * TentWeight(hw.l);
  const float vx = cwx + (csx - cwx) * k, vy = cwy + (csy - cwy) * k;
  float rgb[3];
  BlendRgbOf(BlendAngleOf(vx, vy) / kTwoPi, std::sqrt(vx * vx + vy * vy),
             hw.l < hs.l ? hw.l : hs.l, rgb);
  StoreRgb(rgb, out);
}

// Parietal (54) to limbic (57): in the lightness-and-opponent space.
void Opponent(const Pixels& px, int32_t glue, float out[3]) {
  int32_t a[3], b[3], mixed[3];
  ColourTableLookup(int32_t(px.w[0]), int32_t(px.w[1]), int32_t(px.w[2]), kForwardColourTable, a);
  ColourTableLookup(int32_t(px.s[0]), int32_t(px.s[1]), int32_t(px.s[2]), kForwardColourTable, b);
  int64_t l, u, v;
  switch (glue) {
    case kGlueParietal:
      l = (int64_t(a[0]) * b[0]) >> 15;
      u = BlendOverlay(a[1], b[1]);
      v = BlendOverlay(a[2], b[2]);
      break;
    case kGlueTemporal:
      l = kOne - (((kOne - b[0]) * (kOne - a[0])) >> 15);
      u = BlendOverlay(a[1], b[1]);
      v = BlendOverlay(a[2], b[2]);
      break;
    case kGlueOccipital:
      l = BlendPin(b[0], a[0]);
      u = BlendPin(b[1], a[1]);
      v = a[2];
      break;
    default:  // kGlueLimbic
      l = BlendPin(a[0], b[0]);
      u = BlendPin(a[1], b[1]);
      v = a[2];
      break;
  }
  // Table outputs are 0..32760, so these stay within 32 bits.
  ColourTableLookup(int32_t(l), int32_t(u), int32_t(v), kInverseColourTable, mixed);
  for (int c = 0; c < 3; ++c) out[c] = Unit(int64_t(mixed[c]));
}

// Anterior (60) and posterior (61): a contrast curve on the product of the
// two perceived lightnesses, in the hue of water (60) or source (61).
void Anterior(const Pixels& px, bool posterior, float out[3]) {
  const HslColour hw = Hsl(px.wf), hs = Hsl(px.sf);
  const float yw = BlendHueLuma(hw.h, hw.s), ys = BlendHueLuma(hs.h, hs.s);
  const float a = BlendPerceived(hw.l, yw), b = BlendPerceived(hs.l, ys);
  const float p = a * b;
  float q = (2.0f - p) * p;
  const float k = posterior ? b : a;
  if (k > 0.8f) q = q + (k - q) * (k - 0.8f) * 5.0f;
  if (k < 0.2f) q = q + (0.2f - k) * 5.0f * (k - q);
  if (q < 0.0f) q = 0.0f;
  if (q > 1.0f) q = 1.0f;
  float rgb[3];
  const HslColour& h = posterior ? hs : hw;
  BlendRgbOf(h.h, h.s, BlendLightFor(posterior ? ys : yw, q), rgb);
  StoreRgb(rgb, out);
}

}  // namespace

void GlueBlend(const float water[4], const float source[4], float result[4], int32_t glue) {
  if (glue == kGlueNormal) {
    for (int c = 0; c < 4; ++c) result[c] = water[c];
    return;
  }
  Pixels px;
  for (int c = 0; c < 4; ++c) {
    px.W[c] = water[c];
    px.S[c] = source[c];
  }
  for (int c = 0; c < 3; ++c) {
    px.w[c] = To15(px.W[c]);
    px.s[c] = To15(px.S[c]);
    px.wf[c] = float(px.w[c]) * kInv15;
    px.sf[c] = float(px.s[c]) * kInv15;
  }
  float* out = result;

  // Bounds below: every 15-bit value lies in the 32-bit range.
  switch (glue) {
    case kGlueProceduralPlus:  // each product < 2^62
      EachChannel(px, out, [](int64_t w, int64_t s) {
        const int64_t m = s < kHalf ? s / 2 : kHalf - s / 2;
        return (w * m + (kHalf - m) * s) >> 14;
      });
      break;
    case kGlueProceduralMinus:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        const int64_t t = w + ((s * w) >> 15);
        return t < kOne ? t : kOne;
      });
      break;
    case kGlueDifference:  // the same formula as exclusion
    case kGlueExclusion:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        return Narrow(BlendDot(w, kOne - s, kOne - w, s) >> 15);
      });
      break;
    case kGlueLighten:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w > s ? w : s; });
      break;
    case kGlueDarken:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w < s ? w : s; });
      break;
    case kGlueAdd:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w + s < kOne ? w + s : kOne; });
      break;
    case kGlueSubtract:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w - s > 0 ? w - s : 0; });
      break;
    case kGlueMultiply:
      EachChannel(px, out, [](int64_t w, int64_t s) { return (w * s) >> 15; });
      break;
    case kGlueScreen:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w + (((kOne - w) * s) >> 15); });
      break;
    case kGlueHardLight:
      EachChannel(px, out, [](int64_t w, int64_t s) { return BlendOverlay(s, w); });
      break;
    case kGlueOverlay:
      EachChannel(px, out, [](int64_t w, int64_t s) { return BlendOverlay(w, s); });
      break;
    case kGlueSuperlay:
      EachChannel(px, out, Superlay);
      break;
    case kGlueColor: {  // water's hue and saturation at the source's luma
      const HslColour hw = Hsl(px.wf);
      float rgb[3];
      BlendRgbOf(hw.h, hw.s, BlendLightFor(BlendHueLuma(hw.h, hw.s), LumaUnit(px.s)), rgb);
      StoreRgb(rgb, out);
      break;
    }
    case kGlueLuminance: {  // the source's hue and saturation at water's luma
      const HslColour hs = Hsl(px.sf);
      float rgb[3];
      BlendRgbOf(hs.h, hs.s, BlendLightFor(BlendHueLuma(hs.h, hs.s), LumaUnit(px.w)), rgb);
      StoreRgb(rgb, out);
      break;
    }
    case kGlueLinearLight:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        if (w < kHalf) return Clamp(s - kOne + 2 * w, 0, INT64_MAX);
        const int64_t t = s + 2 * (w - kHalf);
        return t < kOne ? t : kOne;
      });
      break;
    case kGluePinLight:
      EachChannel(px, out, [](int64_t w, int64_t s) { return BlendPin(s, w); });
      break;
    case kGlueSpinLight:
      EachChannel(px, out, [](int64_t w, int64_t s) { return BlendPin(w, s); });
      break;
    case kGlueVividA:
      EachChannel(px, out, VividA);
      break;
    case kGlueVividB:
      EachChannel(px, out, [](int64_t w, int64_t s) { return Clamp(2 * w - s, 0, kOne); });
      break;
    case kGlueSaturation:
    case kGlueHue: {
      const HslColour hw = Hsl(px.wf), hs = Hsl(px.sf);
      const float seen = BlendPerceived(hs.l, BlendHueLuma(hs.h, hs.s));
      const float h = glue == kGlueSaturation ? hs.h : hw.h, s = glue == kGlueSaturation ? hw.s : hs.s;
      float rgb[3];
      BlendRgbOf(h, s, BlendLightFor(BlendHueLuma(h, s), seen), rgb);
      StoreRgb(rgb, out);
      break;
    }
    case kGlueSimilarity:
      EachChannel(px, out, [](int64_t w, int64_t s) { return kOne - Abs(s + w - kOne); });
      break;
    case kGlueCross:  // the squares stay below 2^63
      EachChannel(px, out, [](int64_t w, int64_t s) {
        const int64_t d = Abs(((w - kHalf) * (w - kHalf)) / 8192 - ((s - kHalf) * (s - kHalf)) / 8192);
        return kOne - d > 0 ? kOne - d : 0;
      });
      break;
    case kGlueHardDiff:
      EachChannel(px, out, [](int64_t w, int64_t s) { return Abs(w - s); });
      break;
    case kGlueSoftLight:
      EachChannel(px, out, SoftLight);
      break;
    case kGlueBright:
    case kGlueDim:
      ByLuma(px, glue == kGlueBright, out);
      break;
    case kGlueDodge:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        return w == kOne ? w : Clamp((s * kOne) / (kOne - w), 0, kOne);
      });
      break;
    case kGlueBurn:
      EachChannel(px, out, Burn);
      break;
    case kGlueAce:
      EachChannel(px, out, [](int64_t w, int64_t s) { return Narrow(BlendDot(w, w, kOne - w, s) >> 15); });
      break;
    case kGlueKing:
      EachChannel(px, out, [](int64_t w, int64_t s) { return Narrow((BlendWide(w - s + kOne) * s) >> 15); });
      break;
    case kGlueQueen:
      EachChannel(px, out, [](int64_t w, int64_t s) { return Narrow((BlendWide(w) * (s - w + kOne)) >> 15); });
      break;
    case kGlueJack:
      EachChannel(px, out, [](int64_t w, int64_t s) { return Narrow(BlendDot(w, kOne - s, s, s) >> 15); });
      break;
    case kGlueAnd:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w & s; });
      break;
    case kGlueOr:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w | s; });
      break;
    case kGlueXor:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w ^ s; });
      break;
    case kGlueMultibright:
      EachChannelFloat(px, out, [](int64_t w, int64_t s) {
        const float p = float(double(w * s) * kInv30);
        return (2.0f - p) * 32768.0f * p;
      });
      break;
    case kGlueHot:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        return BlendPin(BlendPin(kOne - w, s), BlendPin(w, s));
      });
      break;
    case kGlueCold:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        return BlendPin(BlendPin(kOne - s, w), BlendPin(s, w));
      });
      break;
    case kGlueWet:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        return BlendPin(kOne - BlendOverlay(kOne - s, w), BlendOverlay(w, s));
      });
      break;
    case kGlueDry:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        return BlendPin(kOne - BlendOverlay(kOne - s, kOne - w), BlendOverlay(kOne - w, s));
      });
      break;
    case kGlueUp:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        return BlendPin(BlendOverlay(w, s), BlendOverlay(s, w));
      });
      break;
    case kGlueDown:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        return BlendPin(BlendOverlay(s, w), BlendOverlay(w, s));
      });
      break;
    case kGlueWax:
    case kGlueWane:
      Wax(px, glue == kGlueWane, out);
      break;
    case kGlueNorth:
      ByWaterNeighbour(px, 1, out);
      break;
    case kGlueSouth:
      ByWaterNeighbour(px, 2, out);
      break;
    case kGlueEast:
      BySourceNeighbour(px, 1, out);
      break;
    case kGlueWest:
      BySourceNeighbour(px, 2, out);
      break;
    case kGlueHardMix:
      EachChannel(px, out, [](int64_t w, int64_t s) { return w + s > kOne ? kOne : int64_t(0); });
      break;
    case kGlueFrontal:
      Frontal(px, out);
      break;
    case kGlueParietal:
    case kGlueTemporal:
    case kGlueOccipital:
    case kGlueLimbic:
      Opponent(px, glue, out);
      break;
    case kGlueDextrous:
      EachChannelFloat(px, out, [](int64_t w, int64_t s) {
        return BlendSoft(float(s) * kInv15, float(w) * kInv15) * 32768.0f;
      });
      break;
    case kGlueSinister: {
      const HslColour hw = Hsl(px.wf);
      const float y = BlendHueLuma(hw.h, hw.s);
      float rgb[3];
      BlendRgbOf(hw.h, hw.s, BlendLightFor(y, BlendSoft(LumaUnit(px.s), BlendPerceived(hw.l, y))),
                 rgb);
      StoreRgb(rgb, out);
      break;
    }
    case kGlueAnterior:
    case kGluePosterior:
      Anterior(px, glue == kGluePosterior, out);
      break;
    case kGlueScreendim:
      EachChannelFloat(px, out, [](int64_t w, int64_t s) {
        const float q = float(1.0 - double((kOne - s) * (kOne - w)) * kInv30);
        return q * q * 32768.0f;
      });
      break;
    case kGlueGlow:
    case kGlueReflect:
    case kGlueShimmer:
    case kGlueLustre:
      for (int c = 0; c < 3; ++c) {
        // Glow and shimmer divide by the source's complement, reflect and
        // lustre by water's.
        const bool byWater = glue == kGlueReflect || glue == kGlueLustre;
        const float top = byWater ? px.S[c] : px.W[c];
        const float d = 1.0f - (byWater ? px.W[c] : px.S[c]);
        float t = 1.0f;
        if (d > 0.0f) {
          if (glue <= kGlueReflect) {
            t = top * top / d;
            if (t > 1.0f) t = 1.0f;
          } else {
            t = top * top * 0.5f / d;
            if (t > 0.5f) t = 1.0f - 0.25f / t;
          }
        }
        out[c] = UnitTrunc(t * 32768.0f);
      }
      break;
    case kGlueNegation:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        const int64_t t = w + s;
        return t > kOne ? 2 * kOne - t : t;
      });
      break;
    case kGlueContrastNegate:
      EachChannel(px, out, [](int64_t w, int64_t s) {
        int64_t t = w > kHalf ? kOne - w : w;
        if (s <= kHalf) t = kOne - t;
        return t;
      });
      break;
    default:  // 63 (replaced below) and values outside 1..69: water in 15 bits
      EachChannel(px, out, [](int64_t w, int64_t) { return w; });
      break;
  }
  result[3] = px.W[3];

  if (glue == kGlueStarbright) {  // starbright: water scaled up to full brightness, alpha the scale
    float m = px.W[0] > px.W[1] ? px.W[0] : px.W[1];
    if (px.W[2] > m) m = px.W[2];
    if (m > 1.0f) m = 1.0f;
    if (m <= 0.0f) {
      result[0] = result[1] = result[2] = result[3] = 0.0f;
    } else {
      for (int c = 0; c < 3; ++c) result[c] = px.W[c] / m;
      result[3] = m;
    }
  }
}
