// Float colour operations of the glue modes (channels as 15-bit value / 32768,
// in single precision).
#pragma once

struct HslColour {
  float h, s, l;  // hue 0..1, saturation, lightness
};

// Hue, saturation and lightness (Foley and van Dam).
HslColour BlendHsl(float r, float g, float b);
// The inverse: out receives R, G, B as floats (black when q <= 0).
void BlendRgbOf(float h, float s, float l, float out[3]);
// 0.28 R + 0.52 G + 0.2 B of the colour of hue h and saturation s at
// lightness 0.5.
float BlendHueLuma(float h, float s);
// The lightness of HSL lightness l as seen through a hue whose luma is y.
float BlendPerceived(float l, float y);
// The HSL lightness that is seen as t through a hue of luma y.
float BlendLightFor(float y, float t);
// Soft ratio of a to b, at most 1.
float BlendSoft(float a, float b);
// 1 - |2l - 1|.
inline float BlendTent(float l) {
  float t = 2.0f * l;
  return t > 1.0f ? 2.0f - t : t;
}
// Angle of (x, y) in 0..2 pi; 0 for y = 0 and x > 0, pi for y = 0 otherwise.
float BlendAngleOf(float x, float y);
