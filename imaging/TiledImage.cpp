// Tiled images: allocation, creation and layout, float pixels, level
// conversion, copies, BGRA pictures and display bitmaps.
#include "imaging/TiledImage.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/MipBuild.h"
#include "imaging/Sampling.h"

// -----------------------------------------------------------------------------
// Image allocator
// -----------------------------------------------------------------------------

namespace {

void* DefaultAllocate(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void DefaultRelease(void* pointer) { std::free(pointer); }

const ImageAllocator kDefaultAllocator = {DefaultAllocate, DefaultRelease};
const ImageAllocator* gImageAllocator = &kDefaultAllocator;

}  // namespace

void SetImageAllocator(const ImageAllocator* allocator) {
  gImageAllocator = allocator ? allocator : &kDefaultAllocator;
}

void* ImageAllocate(size_t bytes) { return gImageAllocator->allocate(bytes); }

void ImageRelease(void* pointer) {
  if (pointer) gImageAllocator->release(pointer);
}

// -----------------------------------------------------------------------------
// Tiled image create
// -----------------------------------------------------------------------------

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

// -----------------------------------------------------------------------------
// Tiled image pixel
// -----------------------------------------------------------------------------

void ReadPixel(int32_t x, int32_t y, const TiledImage* image, int32_t level, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const uint8_t* p = ClampedTexel(image, level, x, y);
  if (!p) return;
  const float s = image->invFullScale;
  switch (image->format) {
    case Rgba8: {
      const uint32_t w = *reinterpret_cast<const uint32_t*>(p);
      out[0] = float(w >> 24) * s;
      out[1] = float((w >> 16) & 255) * s;
      out[2] = float((w >> 8) & 255) * s;
      out[3] = float(w & 255) * s;
      break;
    }
    case Rgba16: {
      const uint16_t* v = reinterpret_cast<const uint16_t*>(p);
      for (int c = 0; c < 4; ++c) out[c] = float(v[c]) * s;
      break;
    }
    case RgbaFloat: {
      const float* v = reinterpret_cast<const float*>(p);
      for (int c = 0; c < 4; ++c) out[c] = v[c];
      break;
    }
    case Gray8:
      out[0] = out[1] = out[2] = float(*p) * s;
      out[3] = 1.0f;
      break;
    case Gray16:
      out[0] = out[1] = out[2] = float(*reinterpret_cast<const uint16_t*>(p)) * s;
      out[3] = 1.0f;
      break;
    case GrayFloat:
      out[0] = out[1] = out[2] = *reinterpret_cast<const float*>(p);
      out[3] = 1.0f;
      break;
    default:
      break;
  }
}

void WritePixel(int32_t x, int32_t y, TiledImage* image, int32_t level, const float in[4]) {
  uint8_t* p = WritableTexel(image, level, x, y);
  if (!p) return;
  const float s = image->fullScale;
  switch (image->format) {
    case Rgba8:
      *reinterpret_cast<uint32_t*>(p) =
          PackRgba8(uint8_t(TruncToInt32(in[0] * s)), uint8_t(TruncToInt32(in[1] * s)),
                    uint8_t(TruncToInt32(in[2] * s)), uint8_t(TruncToInt32(in[3] * s)));
      break;
    case Rgba16: {
      uint16_t* v = reinterpret_cast<uint16_t*>(p);
      for (int c = 0; c < 4; ++c) v[c] = uint16_t(TruncToInt32(in[c] * s));
      break;
    }
    case RgbaFloat: {
      float* v = reinterpret_cast<float*>(p);
      for (int c = 0; c < 4; ++c) v[c] = in[c];
      break;
    }
    default:
      break;
  }
}

// -----------------------------------------------------------------------------
// Convert level
// -----------------------------------------------------------------------------

namespace {

bool IsFourChannel(PixelFormat f) { return f == Rgba8 || f == Rgba16 || f == RgbaFloat; }

// A one-channel value as a float in 0..1.
float ReadGray(int32_t x, int32_t y, const TiledImage* image, int32_t level) {
  switch (image->format) {
    case Gray8: return float(ReadTexel8(x, y, image, level) * 0.003921568627451);
    case Gray16: return float(ReadTexel16(x, y, image, level)) * (1.0f / 32768.0f);
    case GrayFloat: return ReadTexelFloat(x, y, image, level);
    default: return 0.0f;
  }
}

void WriteGray(int32_t x, int32_t y, TiledImage* image, int32_t level, float value) {
  switch (image->format) {
    case Gray8: WriteTexel8(x, y, image, level, uint8_t(TruncToInt32(value * 255.0f))); break;
    case Gray16: WriteTexel16(x, y, image, level, uint16_t(TruncToInt32(value * 32768.0f))); break;
    case GrayFloat: WriteTexelFloat(x, y, image, level, value); break;
    default: break;
  }
}

}  // namespace

void ConvertLevel(const TiledImage* source, TiledImage* destination, int32_t sourceLevel,
                  int32_t destinationLevel) {
  if (!HasLevel(source, sourceLevel) || !HasLevel(destination, destinationLevel)) return;
  const int32_t w = source->width[sourceLevel] < destination->width[destinationLevel]
                        ? source->width[sourceLevel]
                        : destination->width[destinationLevel];
  const int32_t h = source->height[sourceLevel] < destination->height[destinationLevel]
                        ? source->height[sourceLevel]
                        : destination->height[destinationLevel];
  const bool fromFour = IsFourChannel(source->format);
  const bool toFour = IsFourChannel(destination->format);
  float px[4];
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (fromFour) {
        ReadPixel(x, y, source, sourceLevel, px);
        if (toFour) {
          WritePixel(x, y, destination, destinationLevel, px);
        } else {
          WriteGray(x, y, destination, destinationLevel, 0.3f * px[0] + 0.59f * px[1] + 0.11f * px[2]);
        }
      } else {
        const float g = ReadGray(x, y, source, sourceLevel);
        if (toFour) {
          const float gray[4] = {g, g, g, 1.0f};
          WritePixel(x, y, destination, destinationLevel, gray);
        } else {
          WriteGray(x, y, destination, destinationLevel, g);
        }
      }
    }
  }
}

// -----------------------------------------------------------------------------
// Tiled image copy
// -----------------------------------------------------------------------------

void CopyImage(const TiledImage* source, TiledImage* destination, MipLevelLoop levelLoop) {
  if (!source || !destination) return;
  if (source->width[0] == destination->width[0] && source->height[0] == destination->height[0]) {
    if (source->tiles && destination->tiles) ConvertLevel(source, destination, 0, 0);
    if (destination->edgeMode != EdgeNoMips) BuildMipLevels(destination, levelLoop);
    return;
  }
  const IRect from = {0, 0, source->height[0], source->width[0]};
  const IRect to = {0, 0, destination->height[0], destination->width[0]};
  ResampleImage(source, destination, from, to, 0.5f, levelLoop);
}

void CopyTiles(const TiledImage* source, TiledImage* destination) {
  if (!source || !destination || !source->tiles || !destination->tiles) return;
  if (source->width[0] != destination->width[0] || source->height[0] != destination->height[0] ||
      source->bytesPerPixel != destination->bytesPerPixel ||
      source->maxLevel != destination->maxLevel || source->totalBytes != destination->totalBytes)
    return;
  const int32_t first = source->firstTile[0], last = source->lastTile[source->maxLevel];
  for (int32_t i = first; i <= last; ++i) {
    const TileRecord& from = source->tiles[i];
    if (from.pixels && destination->tiles[i].pixels)
      std::memcpy(destination->tiles[i].pixels, from.pixels, size_t(TileBytes(source, from)));
  }
  destination->mipState = source->mipState;
}

// -----------------------------------------------------------------------------
// Tiled image bgra
// -----------------------------------------------------------------------------

void FillFromBgra(const uint8_t* pixels, TiledImage* image) {
  if (!pixels || !image || image->format != Rgba8 || !image->tiles) return;
  const int32_t w = image->width[0], h = image->height[0];
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = pixels + int64_t(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + int64_t(x) * 4;
      *reinterpret_cast<uint32_t*>(TexelAddress(image, 0, x, y)) = PackRgba8(p[2], p[1], p[0], 255);
    }
  }
  if (image->edgeMode != EdgeNoMips) BuildMipLevels(image);
}

// -----------------------------------------------------------------------------
// Tiled image display
// -----------------------------------------------------------------------------

DisplayBitmap* MakeDisplayBitmap(const TiledImage* image) {
  if (!image || image->format != Rgba8 || !image->tiles) return nullptr;
  const int32_t w = image->width[0], h = image->height[0];
  const int32_t rowBytes = (w * 3 + 3) & ~3;
  const int64_t bytes = int64_t(rowBytes) * h;
  auto* bitmap = static_cast<DisplayBitmap*>(ImageAllocate(sizeof(DisplayBitmap)));
  if (!bitmap) return nullptr;
  bitmap->bits = static_cast<uint8_t*>(ImageAllocate(size_t(bytes)));
  if (!bitmap->bits) {
    ImageRelease(bitmap);
    return nullptr;
  }
  bitmap->header = {40, w, -h, 1, 24, 0, uint32_t(bytes), 10, 10, 0, 0};
  bitmap->rowBytes = rowBytes;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bitmap->bits + int64_t(y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t word = *reinterpret_cast<const uint32_t*>(TexelAddress(image, 0, x, y));
      row[3 * x + 0] = uint8_t(word >> 8);   // blue
      row[3 * x + 1] = uint8_t(word >> 16);  // green
      row[3 * x + 2] = uint8_t(word >> 24);  // red
    }
  }
  return bitmap;
}

void FreeDisplayBitmap(DisplayBitmap* bitmap) {
  if (!bitmap) return;
  ImageRelease(bitmap->bits);
  ImageRelease(bitmap);
}

bool DrawImageScaled(void* window, const TiledImage* image, IRect rect, DisplayDrawProc draw) {
  if (!image || !draw) return false;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  TiledImage* scaled = CreateTiledImage(image->owner, w, h, image->format);
  if (!scaled) return false;
  scaled->edgeMode = EdgeNoMips;  // shown once: its mip levels are never read
  ResampleImage(image, scaled, {0, 0, image->height[0], image->width[0]}, {0, 0, h, w}, 0.1f);
  DisplayBitmap* bitmap = MakeDisplayBitmap(scaled);
  const bool drawn = bitmap != nullptr;
  if (drawn) draw(window, *bitmap, rect.left, rect.top);
  FreeDisplayBitmap(bitmap);
  DestroyTiledImage(scaled);
  return drawn;
}
