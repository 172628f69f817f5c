#include "imaging/WriteTargetPixel.h"

#include "imaging/TiledImagePixel.h"
#include "render/TileJob.h"

namespace {

template <typename T>
inline T ToElement(float v, float scale) {
  return T(int32_t(v * scale));
}
template <>
inline float ToElement<float>(float v, float scale) {
  return v * scale;
}

template <typename T>
void StoreHost(const HostPixelFormat& f, uint8_t* row, int32_t column, const float c[4]) {
  T* p = reinterpret_cast<T*>(row) + int64_t(column) * f.columnStep;
  const float scale = f.fullScale;
  if (f.gray) {
    p[0] = ToElement<T>(c[1], scale);
  } else {
    p[0] = ToElement<T>(c[0], scale);
    p[1] = ToElement<T>(c[1], scale);
    p[2] = ToElement<T>(c[2], scale);
  }
  if (f.hasTransparency) p[f.alphaPlane] = ToElement<T>(c[3], float(f.alphaFull));
}

void WriteHost(int32_t x, int32_t y, const float c[4], const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
  if (!f.output) return;
  const IRect& r = job.grid.jobRect;
  const int32_t dx = x - r.left, dy = y - r.top;
  if (dx < 0 || dy < 0) return;
  if (dx >= r.right - r.left || dx >= f.outputRect.right - f.outputRect.left) return;
  if (dy >= r.bottom - r.top || dy >= f.outputRect.bottom - f.outputRect.top) return;
  uint8_t* row = static_cast<uint8_t*>(f.output) + int64_t(dy) * f.outputRowBytes;
  if (f.is32Bit)
    StoreHost<float>(f, row, dx, c);
  else if (f.is16Bit)
    StoreHost<uint16_t>(f, row, dx, c);
  else
    StoreHost<uint8_t>(f, row, dx, c);
}

void WritePreview(int32_t x, int32_t y, const float c[4], const HostPixelFormat& f) {
  if (!f.preview) return;
  if (x < 0) x = 0;
  if (x >= f.previewWidth) x = f.previewWidth - 1;
  if (y < 0) y = 0;
  if (y >= f.previewHeight) y = f.previewHeight - 1;
  uint8_t* p = f.preview + int64_t(y) * f.previewWidth + x;
  if (f.previewPlanes < 3) {
    p[0] = uint8_t(int32_t(c[1] * 255.0f));
  } else {
    p[0] = uint8_t(int32_t(c[0] * 255.0f));
    p[f.previewStride] = uint8_t(int32_t(c[1] * 255.0f));
    p[2 * int64_t(f.previewStride)] = uint8_t(int32_t(c[2] * 255.0f));
  }
}

}  // namespace

void WriteTargetPixel(int32_t x, int32_t y, const float colour[4], const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
  switch (f.target) {
    case 0:
      WriteHost(x, y, colour, job);
      break;
    case 1:
      WritePreview(x, y, colour, f);
      break;
    case 2:
      if (f.targetImage) WritePixel(x, y, f.targetImage, 0, colour);
      break;
    default:
      break;
  }
}
