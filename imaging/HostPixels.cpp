// The host's pixels: reading a pixel of the host's input buffer and storing
// finished pixels into the render target, through a job's description of the
// host's buffers.
#include "imaging/HostPixels.h"

#include <cstdint>
#include <cstring>

#include "imaging/RenderTarget.h"
#include "imaging/TiledImage.h"

// -----------------------------------------------------------------------------
// Read host pixel
// -----------------------------------------------------------------------------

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

void ReadHostPixel(int32_t x, int32_t y, float out[4], const HostPixelFormat& f, const IRect& r) {
  if (!f.input) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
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

// -----------------------------------------------------------------------------
// Write target pixel
// -----------------------------------------------------------------------------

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

void WriteHost(int32_t x, int32_t y, const float c[4], const HostPixelFormat& f, const IRect& r) {
  if (!f.output) return;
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

// The host's input elements of a pixel copied into its output: the colour
// planes the writer stores and the transparency plane.
template <typename T>
void CopyHost(const HostPixelFormat& f, const uint8_t* inRow, uint8_t* outRow, int32_t column) {
  const T* from = reinterpret_cast<const T*>(inRow) + int64_t(column) * f.inputPlanes;
  T* to = reinterpret_cast<T*>(outRow) + int64_t(column) * f.columnStep;
  const int32_t colours = f.gray ? 1 : 3;
  for (int32_t i = 0; i < colours; ++i) to[i] = from[i];
  if (f.hasTransparency) to[f.alphaPlane] = from[f.alphaPlane];
}

bool PictureToHost(int32_t x, int32_t y, const HostPixelFormat& f, const IRect& r) {
  if (!f.input) return false;
  if (!f.output) return true;  // nowhere to write, as for any other pixel
  const int32_t dx = x - r.left, dy = y - r.top;
  if (dx < 0 || dy < 0) return true;
  if (dx >= r.right - r.left || dx >= f.outputRect.right - f.outputRect.left) return true;
  if (dy >= r.bottom - r.top || dy >= f.outputRect.bottom - f.outputRect.top) return true;
  const uint8_t* in = static_cast<const uint8_t*>(f.input) + int64_t(dy) * f.inputRowBytes;
  uint8_t* out = static_cast<uint8_t*>(f.output) + int64_t(dy) * f.outputRowBytes;
  if (f.is32Bit)
    CopyHost<float>(f, in, out, dx);
  else if (f.is16Bit)
    CopyHost<uint16_t>(f, in, out, dx);
  else
    CopyHost<uint8_t>(f, in, out, dx);
  return true;
}

bool PictureToPreview(int32_t x, int32_t y, const HostPixelFormat& f, const IRect& r) {
  if (!f.input) return false;
  if (!f.is8Bit) {
    // The preview's 8 bits are a conversion of deeper host values anyway.
    float c[4];
    ReadHostPixel(x, y, c, f, r);
    WritePreview(x, y, c, f);
    return true;
  }
  if (!f.preview) return true;
  const uint8_t* from = static_cast<const uint8_t*>(f.input) +
                        int64_t(y - r.top) * f.inputRowBytes + int64_t(x - r.left) * f.inputPlanes;
  if (x < 0) x = 0;
  if (x >= f.previewWidth) x = f.previewWidth - 1;
  if (y < 0) y = 0;
  if (y >= f.previewHeight) y = f.previewHeight - 1;
  uint8_t* p = f.preview + int64_t(y) * f.previewWidth + x;
  if (f.previewPlanes < 3) {
    p[0] = from[f.gray ? 0 : 1];  // the gray writer takes green
  } else if (f.gray) {
    p[0] = p[f.previewStride] = p[2 * int64_t(f.previewStride)] = from[0];
  } else {
    p[0] = from[0];
    p[f.previewStride] = from[1];
    p[2 * int64_t(f.previewStride)] = from[2];
  }
  return true;
}

bool PictureToImage(int32_t x, int32_t y, const HostPixelFormat& f, const TiledImage* picture) {
  if (!picture || !picture->tiles) return false;
  if (!f.targetImage) return true;
  if (picture->format == f.targetImage->format) {
    const uint8_t* from = WritableTexel(const_cast<TiledImage*>(picture), 0, x, y);
    uint8_t* to = WritableTexel(f.targetImage, 0, x, y);
    if (from && to) std::memcpy(to, from, size_t(picture->bytesPerPixel));
    return true;
  }
  float c[4];
  ReadPixel(x, y, picture, 0, c);
  WritePixel(x, y, f.targetImage, 0, c);
  return true;
}

}  // namespace

bool WritePicturePixel(int32_t x, int32_t y, const HostPixelFormat& f, const IRect& tile,
                       const TiledImage* picture) {
  switch (f.target) {
    case kTargetHostImage:
      return PictureToHost(x, y, f, tile);
    case kTargetPreview:
      return PictureToPreview(x, y, f, tile);
    case kTargetOfflineImage:
      return PictureToImage(x, y, f, picture);
    default:
      return false;
  }
}

void WriteTargetPixel(int32_t x, int32_t y, const float colour[4], const HostPixelFormat& f,
                      const IRect& tile) {
  switch (f.target) {
    case kTargetHostImage:
      WriteHost(x, y, colour, f, tile);
      break;
    case kTargetPreview:
      WritePreview(x, y, colour, f);
      break;
    case kTargetOfflineImage:
      if (f.targetImage) WritePixel(x, y, f.targetImage, 0, colour);
      break;
    default:
      break;
  }
}
