#include "imaging/ReadHostPixel.h"

#include "render/TileJob.h"

namespace {

template <typename T>
void ReadElements(const HostPixelFormat& f, const uint8_t* row, int32_t column, float out[4]) {
  const T* p = reinterpret_cast<const T*>(row) + int64_t(column) * f.inputPlanes;
  const float scale = f.fullScale;
  if (f.gray) {
    const float v = float(p[0]) / scale;
    out[0] = out[1] = out[2] = v;
  } else {
    out[0] = float(p[0]) / scale;
    out[1] = float(p[1]) / scale;
    out[2] = float(p[2]) / scale;
  }
  out[3] = f.hasTransparency ? float(p[f.alphaPlane]) / float(f.alphaFull) : 1.0f;
}

}  // namespace

void ReadHostPixel(int32_t x, int32_t y, float out[4], const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
  if (!f.input) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  const IRect& r = job.grid.jobRect;
  const uint8_t* row =
      static_cast<const uint8_t*>(f.input) + int64_t(y - r.top) * f.inputRowBytes;
  const int32_t column = x - r.left;
  if (f.is32Bit)
    ReadElements<float>(f, row, column, out);
  else if (f.is16Bit)
    ReadElements<uint16_t>(f, row, column, out);
  else
    ReadElements<uint8_t>(f, row, column, out);
}
