// ReadJpeg over any bytes, into an 8-bit colour image (the thumbnails' form)
// and into one other target format and placement picked from the data's size,
// so clipping at the image's edges and every format's scaling run too.
#include <cstdint>

#include "imaging/Jpeg.h"
#include "imaging/TiledImage.h"

namespace {

TiledImage* MakeImage(int32_t width, int32_t height, PixelFormat format) {
  TiledImage* image = new TiledImage{};
  if (!InitTiledImage(image, width, height, format, 0)) __builtin_trap();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TiledImage* colour = MakeImage(128, 128, Rgba8);
  static TiledImage* others[] = {MakeImage(40, 24, Gray8), MakeImage(40, 24, Gray16),
                                 MakeImage(40, 24, Rgba16), MakeImage(40, 24, GrayFloat),
                                 MakeImage(40, 24, RgbaFloat)};
  ReadJpeg(colour, IRect{0, 0, 128, 128}, data, size);
  const size_t pick = size % 5;
  // A placement that starts inside, at, or past the image's far corner.
  const int32_t at = int32_t(size / 5 % 4) * 12;
  ReadJpeg(others[pick], IRect{at, at, at + 64, at + 64}, data, size);
  return 0;
}
