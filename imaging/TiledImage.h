// Images held as mip levels cut into 512 x 512 pixel tiles: the record, the
// memory behind it, the texel accessors every reader uses (inline: they sit in
// the innermost loops of the samplers and the renderer), creating and laying out
// images, pixels as floats, copies and level conversions, loading decoded BGRA
// pictures, and the display bitmaps drawn from images.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/IRect.h"

// -----------------------------------------------------------------------------
// The image record
// -----------------------------------------------------------------------------
// Images held as mip levels cut into 512 x 512 pixel tiles.

struct PluginGlobals;

enum PixelFormat : int32_t {
  Gray8 = 0,
  Gray16 = 1,
  PixelFormatReserved2 = 2,
  Rgba8 = 3,
  Rgba16 = 4,
  GrayFloat = 5,
  PixelFormatReserved6 = 6,
  Vector16 = 7,
  PixelFormatReserved8 = 8,
  RgbaFloat = 9,
};

enum EdgeMode : int32_t {
  EdgeNoMips = -1,
  EdgeClamp = 0,
  EdgeWrap = 1,
  EdgeWrapHorizontal = 2,
};

constexpr int kMaxLevels = 20;
constexpr int kTileSize = 512;
constexpr int kTileShift = 9;

// 20 tables of 128 weights indexed by sub-pixel phase: 0..4 float taps A..E,
// 5..9 integer taps scaled to 2048, 10..14 scaled to 32768, 15..19 floats again.
// Integer tables share the 32-bit slots and are read as signed integers.
union FilterTableEntry {
  float f;
  int32_t i;
};
struct FilterTables {
  FilterTableEntry table[20][128];
};

struct TileRecord {
  int64_t tag;   // -1 whenever laid out or released
  void* pixels;  // rows x 512 x bytesPerPixel bytes, null when released
  int32_t top;
  int32_t left;
  int32_t rows;
};

struct TiledImage {
  int32_t width[kMaxLevels], height[kMaxLevels];
  float lastXf[kMaxLevels], lastYf[kMaxLevels];
  int32_t lastX[kMaxLevels], lastY[kMaxLevels];
  float contentWidth[kMaxLevels], contentHeight[kMaxLevels];
  int32_t maxLevel;
  int32_t coarseLevel;
  int64_t totalBytes;  // 64-bit so very large images cannot overflow
  int32_t bytesPerPixel, channels, bytesPerChannel;
  PixelFormat format;
  int32_t tileCount;
  TileRecord* tiles;
  int32_t firstTile[kMaxLevels], lastTile[kMaxLevels], tilesAcross[kMaxLevels];
  PluginGlobals* owner;
  float invWidth[kMaxLevels], invHeight[kMaxLevels];
  float aspect[4];
  float coverU[kMaxLevels], coverV[kMaxLevels];
  float scaleU[kMaxLevels], scaleV[kMaxLevels];
  int32_t edgeMode;
  int32_t addressMode;
  double phase;
  int32_t mipState;  // 0 initialised, 1 loaded from the host, 2 mip levels built
  float stretchX, stretchY;
  float invFullScale, fullScale;
  int32_t mipFilter;  // 0 integer builder, > 0 float builder
  uint8_t heapOwned;
  FilterTables filterTables;
};

// -----------------------------------------------------------------------------
// Image allocator
// -----------------------------------------------------------------------------
// The memory behind images and their tiles. Replaceable, so that a caller
// (a test) can make allocation fail on purpose.

struct ImageAllocator {
  void* (*allocate)(size_t bytes);  // zero-initialised memory, or null
  void (*release)(void* pointer);   // null is fine
};

// Installs an allocator; null restores the default (calloc and free).
void SetImageAllocator(const ImageAllocator* allocator);

void* ImageAllocate(size_t bytes);
void ImageRelease(void* pointer);

// -----------------------------------------------------------------------------
// Tiled image texel
// -----------------------------------------------------------------------------
// Texel accessors, one pair per element layout, all taking (x, y, image,
// level). Readers clamp to the level and answer 0 for an image without
// tiles; writers drop anything outside the level. Addressing is shifts and
// masks: tile (y >> 9) x tilesAcross + firstTile + (x >> 9), element
// (y & 511) x 512 + (x & 511).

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

// -----------------------------------------------------------------------------
// Tiled image create
// -----------------------------------------------------------------------------
// Creating, laying out and releasing tiled images.

struct PixelFormatInfo {
  int32_t bytesPerPixel;
  int32_t channels;
  float fullScale;
};
// The layout of a format; false for the reserved and unknown codes.
bool GetPixelFormatInfo(PixelFormat format, PixelFormatInfo* info);

// The next level's size along one axis: ceil(size / 2), made even when it is
// odd and at least 3.
int32_t NextLevelSize(int32_t size);

// Fills every geometry field of the image (level sizes, tile indices,
// totalBytes, scales, format fields) without allocating anything; tiles is
// left as it was. False for sizes below 1, rejected formats, or more tiles
// than a 32-bit count holds.
bool LayoutTiledImage(TiledImage* image, int32_t width, int32_t height, PixelFormat format,
                      int32_t edgeMode);

// A new heap-owned image (edge mode 0) or null.
TiledImage* CreateTiledImage(PluginGlobals* owner, int32_t width, int32_t height,
                             PixelFormat format);
// Lays out and allocates an image record (also one embedded in another
// record). On failure everything taken is freed and the image has no tiles.
bool InitTiledImage(TiledImage* image, int32_t width, int32_t height, PixelFormat format,
                    int32_t edgeMode);
// Frees every tile and the tile table; safe on an image without tiles.
void FreeTiles(TiledImage* image);
// FreeTiles, then the record itself when CreateTiledImage allocated it.
void DestroyTiledImage(TiledImage* image);

// Bytes of one tile buffer of the given record (rows x 512 x bytesPerPixel).
inline int64_t TileBytes(const TiledImage* image, const TileRecord& tile) {
  return int64_t(tile.rows) * kTileSize * image->bytesPerPixel;
}

// -----------------------------------------------------------------------------
// Tiled image pixel
// -----------------------------------------------------------------------------
// Pixels as four floats in 0..1 (1.0 = the format's fullScale).

// R, G, B, A of the pixel nearest (x, y). Gray formats give the value in R,
// G and B with A = 1. An image without tiles (or another format) gives 0.
void ReadPixel(int32_t x, int32_t y, const TiledImage* image, int32_t level, float out[4]);

// Stores R, G, B, A into an Rgba8, Rgba16 or RgbaFloat image (other formats
// ignore the call). Integer formats take each component times fullScale,
// truncated toward zero and not clamped: callers clamp first.
void WritePixel(int32_t x, int32_t y, TiledImage* image, int32_t level, const float in[4]);

// -----------------------------------------------------------------------------
// Convert level
// -----------------------------------------------------------------------------
// Copies one level of an image into a level of another, converting formats.

// Copies the overlap of the two levels (both anchored at 0, 0) pixel by
// pixel. Four-channel to one-channel stores the luminance
// 0.3 R + 0.59 G + 0.11 B; one-channel to four-channel writes (g, g, g, 1).
void ConvertLevel(const TiledImage* source, TiledImage* destination, int32_t sourceLevel,
                  int32_t destinationLevel);

// -----------------------------------------------------------------------------
// Tiled image copy
// -----------------------------------------------------------------------------
// Copies between images.

// The loop that builds one mip level: level sourceLevel + 1 of `image` over
// levelRect (the whole of that level), complete when the call returns. Every
// destination pixel reads only the finished level below, so how the level is
// cut up and spread over threads does not change a pixel. The scheduler sits
// above this folder, so a caller that has the pool passes its loop
// (BuildLevelOnPool, render/JobKinds.h: one batch of 64 x 64 tiles over the
// workers); the rest build in one call on their own thread
// (BuildLevelInOneCall, imaging/MipBuild.h).
using MipLevelLoop = void (*)(TiledImage* image, int32_t sourceLevel, const IRect& levelRect);

// Equal level-0 sizes: converts level 0 (when both have tiles) and builds the
// destination's mip levels unless its edge mode is -1, with `levelLoop` (null:
// in one call). Otherwise resamples the whole source onto the whole
// destination with a level bias of 0.5.
void CopyImage(const TiledImage* source, TiledImage* destination,
               MipLevelLoop levelLoop = nullptr);

// Copies every tile's bytes and mipState between images of equal geometry
// (width, height, bytes per pixel, maxLevel, totalBytes), both with tiles;
// otherwise does nothing.
void CopyTiles(const TiledImage* source, TiledImage* destination);

// -----------------------------------------------------------------------------
// Tiled image bgra
// -----------------------------------------------------------------------------
// Loading 32-bit BGRA pixels (decoded pictures) into an image.

// For an Rgba8 image with tiles: stores each pixel of a BGRA buffer (rows
// of the image's width) as R = byte 2, G = byte 1, B = byte 0, A = 255; then
// builds the mip levels unless the edge mode is -1.
void FillFromBgra(const uint8_t* pixels, TiledImage* image);

// -----------------------------------------------------------------------------
// Tiled image display
// -----------------------------------------------------------------------------
// Display bitmaps of images: 24-bit top-down device-independent bitmaps
// (rows of B, G, R bytes padded to a multiple of 4), and drawing an image
// scaled to a rectangle through a drawing callback of the window layer.

// The device-independent bitmap header, field for field.
struct DisplayBitmapHeader {
  uint32_t size;         // 40
  int32_t width;
  int32_t height;        // negative: rows run top-down
  uint16_t planes;       // 1
  uint16_t bitCount;     // 24
  uint32_t compression;  // 0, none
  uint32_t imageBytes;
  int32_t xPixelsPerMetre, yPixelsPerMetre;  // 10
  uint32_t coloursUsed, coloursImportant;    // 0
};

struct DisplayBitmap {
  DisplayBitmapHeader header;
  int32_t rowBytes;  // 3 x width rounded up to a multiple of 4
  uint8_t* bits;     // the top row first
};

// The bitmap of level 0 of an Rgba8 image; null for other formats, images
// without tiles, or when memory runs out.
DisplayBitmap* MakeDisplayBitmap(const TiledImage* image);
void FreeDisplayBitmap(DisplayBitmap* bitmap);

// Puts a bitmap on the window with its top-left corner at (x, y).
using DisplayDrawProc = void (*)(void* window, const DisplayBitmap& bitmap, int32_t x, int32_t y);

// Resamples the image (bias 0.1) into a temporary image of the rectangle's
// size in the image's format and draws its bitmap at the rectangle's
// top-left corner. False when nothing could be drawn.
bool DrawImageScaled(void* window, const TiledImage* image, IRect rect, DisplayDrawProc draw);
