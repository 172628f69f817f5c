// Images held as mip levels cut into 512 x 512 pixel tiles.
#pragma once

#include <cstdint>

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
