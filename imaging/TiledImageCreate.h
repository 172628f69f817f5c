// Creating, laying out and releasing tiled images.
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"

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
