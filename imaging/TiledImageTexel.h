// Texel accessors, one pair per element layout, all taking (x, y, image,
// level). Readers clamp to the level and answer 0 for an image without
// tiles; writers drop anything outside the level. Addressing is shifts and
// masks: tile (y >> 9) x tilesAcross + firstTile + (x >> 9), element
// (y & 511) x 512 + (x & 511).
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"

// The address of an element known to lie inside the level.
inline uint8_t* TexelAddress(const TiledImage* image, int32_t level, int32_t x, int32_t y) {
  const TileRecord& tile = image->tiles[(y >> kTileShift) * image->tilesAcross[level] +
                                        image->firstTile[level] + (x >> kTileShift)];
  const int64_t index = int64_t(y & (kTileSize - 1)) * kTileSize + (x & (kTileSize - 1));
  return static_cast<uint8_t*>(tile.pixels) + index * image->bytesPerPixel;
}

inline bool HasLevel(const TiledImage* image, int32_t level) {
  return image && image->tiles && uint32_t(level) <= uint32_t(image->maxLevel);
}

inline int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The address of the element nearest (x, y), or null without tiles.
inline const uint8_t* ClampedTexel(const TiledImage* image, int32_t level, int32_t x, int32_t y) {
  if (!HasLevel(image, level)) return nullptr;
  return TexelAddress(image, level, ClampInt(x, 0, image->lastX[level]),
                      ClampInt(y, 0, image->lastY[level]));
}

// The address of element (x, y), or null when it lies outside (negative
// coordinates compare as large unsigned numbers).
inline uint8_t* WritableTexel(TiledImage* image, int32_t level, int32_t x, int32_t y) {
  if (!HasLevel(image, level) || uint32_t(x) > uint32_t(image->lastX[level]) ||
      uint32_t(y) > uint32_t(image->lastY[level]))
    return nullptr;
  return TexelAddress(image, level, x, y);
}

// Float to integer, truncating toward zero; values no 32-bit integer holds
// (and NaN) give INT32_MIN, as the processor's own conversion does.
inline int32_t TruncToInt32(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
  return int32_t(v);
}

// Rgba8 words: red in bits 24..31, green 16..23, blue 8..15, alpha 0..7.
inline uint32_t PackRgba8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a;
}

// --- Readers ---

inline uint8_t ReadTexel8(int32_t x, int32_t y, const TiledImage* image, int32_t level) {
  const uint8_t* p = ClampedTexel(image, level, x, y);
  return p ? *p : 0;
}

inline uint16_t ReadTexel16(int32_t x, int32_t y, const TiledImage* image, int32_t level) {
  const uint8_t* p = ClampedTexel(image, level, x, y);
  return p ? *reinterpret_cast<const uint16_t*>(p) : 0;
}

inline uint32_t ReadTexelWord(int32_t x, int32_t y, const TiledImage* image, int32_t level) {
  const uint8_t* p = ClampedTexel(image, level, x, y);
  return p ? *reinterpret_cast<const uint32_t*>(p) : 0;
}

inline float ReadTexelFloat(int32_t x, int32_t y, const TiledImage* image, int32_t level) {
  const uint8_t* p = ClampedTexel(image, level, x, y);
  return p ? *reinterpret_cast<const float*>(p) : 0.0f;
}

// The components of an Rgba8 word: R, G, B, A.
inline void ReadTexelRgba8(int32_t x, int32_t y, const TiledImage* image, int32_t level,
                           uint8_t out[4]) {
  const uint32_t w = ReadTexelWord(x, y, image, level);
  out[0] = uint8_t(w >> 24);
  out[1] = uint8_t(w >> 16);
  out[2] = uint8_t(w >> 8);
  out[3] = uint8_t(w);
}

inline void ReadTexelRgba16(int32_t x, int32_t y, const TiledImage* image, int32_t level,
                            uint16_t out[4]) {
  const uint8_t* p = ClampedTexel(image, level, x, y);
  const uint16_t* v = reinterpret_cast<const uint16_t*>(p);
  for (int c = 0; c < 4; ++c) out[c] = p ? v[c] : 0;
}

inline void ReadTexelVector16(int32_t x, int32_t y, const TiledImage* image, int32_t level,
                              int16_t out[3]) {
  const uint8_t* p = ClampedTexel(image, level, x, y);
  const int16_t* v = reinterpret_cast<const int16_t*>(p);
  for (int c = 0; c < 3; ++c) out[c] = p ? v[c] : 0;
}

inline void ReadTexelRgbaFloat(int32_t x, int32_t y, const TiledImage* image, int32_t level,
                               float out[4]) {
  const uint8_t* p = ClampedTexel(image, level, x, y);
  const float* v = reinterpret_cast<const float*>(p);
  for (int c = 0; c < 4; ++c) out[c] = p ? v[c] : 0.0f;
}

// --- Writers ---

inline void WriteTexel8(int32_t x, int32_t y, TiledImage* image, int32_t level, uint8_t value) {
  if (uint8_t* p = WritableTexel(image, level, x, y)) *p = value;
}

inline void WriteTexel16(int32_t x, int32_t y, TiledImage* image, int32_t level, uint16_t value) {
  if (uint8_t* p = WritableTexel(image, level, x, y)) *reinterpret_cast<uint16_t*>(p) = value;
}

inline void WriteTexelWord(int32_t x, int32_t y, TiledImage* image, int32_t level, uint32_t value) {
  if (uint8_t* p = WritableTexel(image, level, x, y)) *reinterpret_cast<uint32_t*>(p) = value;
}

inline void WriteTexelFloat(int32_t x, int32_t y, TiledImage* image, int32_t level, float value) {
  if (uint8_t* p = WritableTexel(image, level, x, y)) *reinterpret_cast<float*>(p) = value;
}

inline void WriteTexelRgba8(int32_t x, int32_t y, TiledImage* image, int32_t level, uint8_t r,
                            uint8_t g, uint8_t b, uint8_t a) {
  WriteTexelWord(x, y, image, level, PackRgba8(r, g, b, a));
}

inline void WriteTexelRgba16(int32_t x, int32_t y, TiledImage* image, int32_t level,
                             const uint16_t value[4]) {
  if (uint8_t* p = WritableTexel(image, level, x, y)) {
    uint16_t* v = reinterpret_cast<uint16_t*>(p);
    for (int c = 0; c < 4; ++c) v[c] = value[c];
  }
}

inline void WriteTexelVector16(int32_t x, int32_t y, TiledImage* image, int32_t level,
                               const int16_t value[3]) {
  if (uint8_t* p = WritableTexel(image, level, x, y)) {
    int16_t* v = reinterpret_cast<int16_t*>(p);
    for (int c = 0; c < 3; ++c) v[c] = value[c];
  }
}

inline void WriteTexelRgbaFloat(int32_t x, int32_t y, TiledImage* image, int32_t level,
                                const float value[4]) {
  if (uint8_t* p = WritableTexel(image, level, x, y)) {
    float* v = reinterpret_cast<float*>(p);
    for (int c = 0; c < 4; ++c) v[c] = value[c];
  }
}

inline float ClampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
