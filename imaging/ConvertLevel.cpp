#include "imaging/ConvertLevel.h"

#include "imaging/TiledImagePixel.h"
#include "imaging/TiledImageTexel.h"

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
