// Helpers of the glue tests: pixels given as 15-bit channel values.
#pragma once

#include <cstdint>

#include "imaging/GlueBlend.h"

struct Channels15 {
  int32_t c[3];
};

struct BlendOutcome {
  float rgba[4];
  // The colour channels back in 15-bit units (exact while below 2^24).
  double At15(int n) const { return double(rgba[n]) * 32768.0; }
};

inline BlendOutcome Blend15(int32_t glue, Channels15 w, Channels15 s, float waterAlpha = 1.0f) {
  const float water[4] = {float(w.c[0]) / 32768.0f, float(w.c[1]) / 32768.0f,
                          float(w.c[2]) / 32768.0f, waterAlpha};
  const float source[4] = {float(s.c[0]) / 32768.0f, float(s.c[1]) / 32768.0f,
                           float(s.c[2]) / 32768.0f, 1.0f};
  BlendOutcome out;
  GlueBlend(water, source, out.rgba, glue);
  return out;
}
