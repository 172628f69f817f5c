// Integer building blocks of the glue modes, in 15-bit fixed point: 32768
// stands for 1.0. Values are carried in 64 bits because water channels above
// 1.0 give 15-bit values far beyond 32768; products that can pass 2^63 use
// BlendWide.
#pragma once

#include <cstdint>

constexpr int64_t kBlendOne = 32768;
constexpr int64_t kBlendHalf = 16384;

__extension__ typedef __int128 BlendWide;

// min(b, 2x) below half, else max(b, 2x - 1).
inline int64_t BlendPin(int64_t b, int64_t x) {
  if (x < kBlendHalf) return b < 2 * x ? b : 2 * x;
  int64_t t = 2 * x - kBlendOne;
  return b > t ? b : t;
}

// Overlay of x on the base y.
inline int64_t BlendOverlay(int64_t x, int64_t y) {
  if (y < kBlendHalf) return (x * y) >> 14;
  return kBlendOne - (((kBlendOne - x) * (kBlendOne - y)) >> 14);
}

inline int64_t BlendLuma(int64_t r, int64_t g, int64_t b) {
  return (77 * r + 150 * g + 28 * b) >> 8;
}

// a x b + c x d without overflow for any 32-bit factors (and their
// complements to 32768).
inline BlendWide BlendDot(int64_t a, int64_t b, int64_t c, int64_t d) {
  return BlendWide(a) * b + BlendWide(c) * d;
}
