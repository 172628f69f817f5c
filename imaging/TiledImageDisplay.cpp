#include "imaging/TiledImageDisplay.h"

#include "imaging/ImageAllocator.h"
#include "imaging/ResampleImage.h"
#include "imaging/TiledImageCreate.h"
#include "imaging/TiledImageTexel.h"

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
