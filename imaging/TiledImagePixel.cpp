#include "imaging/TiledImagePixel.h"

#include "imaging/TiledImageTexel.h"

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
