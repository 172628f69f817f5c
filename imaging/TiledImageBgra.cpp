#include "imaging/TiledImageBgra.h"

#include "imaging/MipBuild.h"
#include "imaging/TiledImageTexel.h"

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
