#include "settings/ThumbnailResample.h"

#include "imaging/ConvertLevel.h"
#include "imaging/TiledImagePixel.h"

void ResampleThumbnail(const TiledImage* source, TiledImage* destination) {
  if (!source || !destination || !source->tiles || !destination->tiles) return;
  const int32_t sw = source->width[0], sh = source->height[0];
  const int32_t dw = destination->width[0], dh = destination->height[0];
  if (sw == dw && sh == dh) {
    ConvertLevel(source, destination, 0, 0);
    return;
  }
  // Each destination pixel averages the source pixels its area covers.
  for (int32_t y = 0; y < dh; ++y) {
    const int32_t y0 = int32_t(int64_t(y) * sh / dh);
    int32_t y1 = int32_t(int64_t(y + 1) * sh / dh);
    if (y1 <= y0) y1 = y0 + 1;
    for (int32_t x = 0; x < dw; ++x) {
      const int32_t x0 = int32_t(int64_t(x) * sw / dw);
      int32_t x1 = int32_t(int64_t(x + 1) * sw / dw);
      if (x1 <= x0) x1 = x0 + 1;
      float sum[4] = {0, 0, 0, 0};
      for (int32_t sy = y0; sy < y1; ++sy)
        for (int32_t sx = x0; sx < x1; ++sx) {
          float px[4];
          ReadPixel(sx, sy, source, 0, px);
          for (int c = 0; c < 4; ++c) sum[c] += px[c];
        }
      const float k = 1.0f / float((y1 - y0) * (x1 - x0));
      float out[4];
      for (int c = 0; c < 4; ++c) {
        float v = sum[c] * k;
        out[c] = v < 0 ? 0 : (v > 1 ? 1 : v);
      }
      WritePixel(x, y, destination, 0, out);
    }
  }
}
