// An owning pointer to a TiledImage made by CreateTiledImage, so a test's
// images go away however the test ends.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/TiledImage.h"

namespace testsupport {

struct TiledImageDeleter {
  void operator()(TiledImage* image) const { DestroyTiledImage(image); }
};
using TiledImagePtr = std::unique_ptr<TiledImage, TiledImageDeleter>;

// A width x height image of the format without working globals; null when
// it cannot be made.
inline TiledImagePtr MakeTiledImage(int32_t width, int32_t height, PixelFormat format) {
  return TiledImagePtr(CreateTiledImage(nullptr, width, height, format));
}

}  // namespace testsupport
