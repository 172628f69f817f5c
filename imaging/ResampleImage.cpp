#include "imaging/ResampleImage.h"

#include <cmath>

#include "imaging/MipBuild.h"
#include "imaging/SampleLevel.h"
#include "imaging/TiledImagePixel.h"
#include "imaging/TiledImageTexel.h"

void ResampleImage(const TiledImage* source, TiledImage* destination, IRect sourceRect,
                   IRect destinationRect, float bias) {
  if (!source || !destination) return;
  const int32_t dw = destinationRect.right - destinationRect.left;
  const int32_t dh = destinationRect.bottom - destinationRect.top;
  if (dw > 0 && dh > 0) {
    const float ratio = float(sourceRect.right - sourceRect.left) / float(dw);
    float lod = ratio > 0.0f ? std::log2(ratio) - bias : 0.0f;
    lod = ClampFloat(lod, 0.0f, float(source->maxLevel));
    const int32_t level = int32_t(lod);
    const float fraction = lod - float(level);
    const bool floatTarget = destination->format == RgbaFloat || destination->format == GrayFloat;
    const float colourMax = floatTarget ? 65535.0f : 1.0f;
    const float s = source->invFullScale;
    for (int32_t r = 0; r < dh; ++r) {
      const float v = float(2 * r + 1) / float(2 * dh);
      for (int32_t c = 0; c < dw; ++c) {
        const float u = float(2 * c + 1) / float(2 * dw);
        float px[4];
        SampleMip(source, level, fraction, u, v, px);
        for (int i = 0; i < 3; ++i) px[i] = ClampFloat(px[i] * s, 0.0f, colourMax);
        px[3] = ClampFloat(px[3] * s, 0.0f, 1.0f);
        WritePixel(destinationRect.left + c, destinationRect.top + r, destination, 0, px);
      }
    }
  }
  if (destination->edgeMode != EdgeNoMips) BuildMipLevels(destination);
}
