#include "imaging/TiledImageCreate.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/FilterTables.h"
#include "imaging/ImageAllocator.h"

bool GetPixelFormatInfo(PixelFormat format, PixelFormatInfo* info) {
  switch (format) {
    case Gray8: *info = {1, 1, 255.0f}; return true;
    case Gray16: *info = {2, 1, 32768.0f}; return true;
    case Rgba8: *info = {4, 4, 255.0f}; return true;
    case Rgba16: *info = {8, 4, 32768.0f}; return true;
    case GrayFloat: *info = {4, 1, 1.0f}; return true;
    case Vector16: *info = {6, 3, 1.0f}; return true;
    case RgbaFloat: *info = {16, 4, 1.0f}; return true;
    default: return false;
  }
}

int32_t NextLevelSize(int32_t size) {
  int32_t next = int32_t(std::ceil(float(size) / 2.0f));
  if (next >= 3 && (next & 1)) next += 1;
  return next;
}

namespace {

int64_t TilesAlong(int32_t pixels) { return (int64_t(pixels) + kTileSize - 1) / kTileSize; }

}  // namespace

bool LayoutTiledImage(TiledImage* image, int32_t width, int32_t height, PixelFormat format,
                      int32_t edgeMode) {
  PixelFormatInfo info;
  if (!image || width < 1 || height < 1 || !GetPixelFormatInfo(format, &info)) return false;

  // Level sizes: the pyramid ends at the first 1 x 1 level.
  int32_t w = width, h = height, maxLevel = 0;
  image->width[0] = w;
  image->height[0] = h;
  while ((w > 1 || h > 1) && maxLevel < kMaxLevels - 1) {
    w = NextLevelSize(w);
    h = NextLevelSize(h);
    ++maxLevel;
    image->width[maxLevel] = w;
    image->height[maxLevel] = h;
  }
  for (int k = maxLevel + 1; k < kMaxLevels; ++k) image->width[k] = image->height[k] = 0;

  // Tile indices and byte counts, all in 64 bits.
  int64_t tiles = 0, pixels = 0;
  for (int k = 0; k <= maxLevel; ++k) {
    int64_t across = TilesAlong(image->width[k]);
    image->firstTile[k] = int32_t(tiles);
    image->tilesAcross[k] = int32_t(across);
    tiles += across * TilesAlong(image->height[k]);
    if (tiles > INT32_MAX) return false;
    image->lastTile[k] = int32_t(tiles - 1);
    pixels += int64_t(image->width[k]) * image->height[k];
  }
  for (int k = maxLevel + 1; k < kMaxLevels; ++k)
    image->firstTile[k] = image->lastTile[k] = image->tilesAcross[k] = 0;

  image->maxLevel = maxLevel;
  image->coarseLevel = maxLevel - 3 > 0 ? maxLevel - 3 : 0;
  image->format = format;
  image->bytesPerPixel = info.bytesPerPixel;
  image->channels = info.channels;
  image->bytesPerChannel = info.bytesPerPixel / info.channels;
  image->totalBytes = pixels * info.bytesPerPixel;
  image->tileCount = int32_t(tiles);
  image->fullScale = info.fullScale;
  image->invFullScale = 1.0f / info.fullScale;
  image->edgeMode = edgeMode;
  image->addressMode = 3;
  image->mipFilter = 0;
  image->mipState = 0;

  // Per-level geometry.
  const float w0 = float(width), h0 = float(height);
  for (int k = 0; k < kMaxLevels; ++k) {
    int32_t lw = image->width[k], lh = image->height[k];
    image->lastX[k] = lw - 1;
    image->lastY[k] = lh - 1;
    image->lastXf[k] = float(lw - 1);
    image->lastYf[k] = float(lh - 1);
    image->contentWidth[k] = float(lw);
    image->contentHeight[k] = float(lh);
    image->invWidth[k] = lw > 0 ? float(1.0 / double(lw)) : 0.0f;
    image->invHeight[k] = lh > 0 ? float(1.0 / double(lh)) : 0.0f;
    float levelScale = std::ldexp(1.0f, -k);
    image->scaleU[k] = w0 * levelScale;
    image->scaleV[k] = h0 * levelScale;
    image->coverU[k] = lw > 0 ? image->scaleU[k] / float(lw) : 0.0f;
    image->coverV[k] = lh > 0 ? image->scaleV[k] / float(lh) : 0.0f;
  }
  image->stretchX = width > height ? w0 / h0 : 1.0f;
  image->stretchY = height > width ? h0 / w0 : 1.0f;
  image->aspect[0] = h0 / w0;
  image->aspect[1] = w0 / h0;
  image->aspect[2] = 0.5f / w0;
  image->aspect[3] = 0.5f / h0;
  image->phase = std::rand() * 37.3453297;
  return true;
}

bool InitTiledImage(TiledImage* image, int32_t width, int32_t height, PixelFormat format,
                    int32_t edgeMode) {
  if (!image) return false;
  image->tiles = nullptr;
  image->tileCount = 0;
  TiledImage layout;
  std::memcpy(&layout, image, sizeof layout);
  if (!LayoutTiledImage(&layout, width, height, format, edgeMode)) return false;

  const int32_t count = layout.tileCount;
  auto* tiles = static_cast<TileRecord*>(ImageAllocate(sizeof(TileRecord) * size_t(count)));
  if (!tiles) return false;
  for (int32_t i = 0; i < count; ++i) tiles[i] = {-1, nullptr, -1, -1, -1};
  image->tiles = tiles;
  image->tileCount = count;

  for (int k = 0; k <= layout.maxLevel; ++k) {
    const int32_t across = layout.tilesAcross[k];
    const int32_t down = layout.height[k] / kTileSize + (layout.height[k] % kTileSize ? 1 : 0);
    for (int32_t ty = 0; ty < down; ++ty) {
      for (int32_t tx = 0; tx < across; ++tx) {
        TileRecord& t = tiles[layout.firstTile[k] + ty * across + tx];
        t.top = ty * kTileSize;
        t.left = tx * kTileSize;
        t.rows = ty < down - 1 ? kTileSize : layout.height[k] - kTileSize * (down - 1);
        t.pixels = ImageAllocate(size_t(TileBytes(&layout, t)));
        if (!t.pixels) {
          FreeTiles(image);
          return false;
        }
      }
    }
  }

  // Keep the record's own fields (owner, heapOwned) and take the layout.
  layout.tiles = image->tiles;
  layout.tileCount = image->tileCount;
  layout.owner = image->owner;
  layout.heapOwned = image->heapOwned;
  std::memcpy(image, &layout, offsetof(TiledImage, filterTables));
  // Embedded records are sampled too, so every initialised image carries
  // the weight tables.
  CopyFilterTables(&image->filterTables);
  return true;
}

TiledImage* CreateTiledImage(PluginGlobals* owner, int32_t width, int32_t height,
                             PixelFormat format) {
  auto* image = static_cast<TiledImage*>(ImageAllocate(sizeof(TiledImage)));
  if (!image) return nullptr;
  image->owner = owner;
  image->tiles = nullptr;
  image->tileCount = 0;
  image->heapOwned = 0;
  if (!InitTiledImage(image, width, height, format, EdgeClamp)) {
    ImageRelease(image);
    return nullptr;
  }
  image->heapOwned = 1;
  return image;
}

void FreeTiles(TiledImage* image) {
  if (!image) return;
  if (image->tiles) {
    for (int32_t i = 0; i < image->tileCount; ++i) {
      TileRecord& t = image->tiles[i];
      t.tag = -1;
      ImageRelease(t.pixels);
      t.pixels = nullptr;
    }
    ImageRelease(image->tiles);
  }
  image->tiles = nullptr;
  image->tileCount = 0;
}

void DestroyTiledImage(TiledImage* image) {
  if (!image) return;
  FreeTiles(image);
  if (image->heapOwned) ImageRelease(image);
}
