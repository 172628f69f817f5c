// The body of the image-reader harnesses: read the bytes as a file; an image
// that reads must write in its format and read back as the same pixels.
#pragma once

#include <cstdint>
#include <string>

#include "app/HostImage.h"
#include "app/ImageIo.h"
#include "fuzz/MemoryFile.h"

namespace fuzz {

using ImageReader = bool (*)(const std::string& path, HostImage* image, std::string* error);

inline void ReadWriteRead(const uint8_t* data, size_t size, ImageReader read, ImageFileFormat format) {
  MemoryFile file(data, size);
  HostImage image;
  std::string error;
  if (!read(file.Path(), &image, &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return;
  }
  if (image.width <= 0 || image.height <= 0 || int64_t(image.pixels.size()) != ImageBytes(image))
    __builtin_trap();
  if (!FormatHoldsDepth(format, image.depth)) return;
  MemoryFile copy(nullptr, 0);
  if (!WriteImageFile(copy.Path(), format, image, &error)) __builtin_trap();
  HostImage again;
  if (!ReadImageFile(copy.Path(), &again, &error)) __builtin_trap();
  if (again.width != image.width || again.height != image.height ||
      again.colorPlanes != image.colorPlanes || again.hasAlpha != image.hasAlpha ||
      again.depth != image.depth || again.pixels != image.pixels)
    __builtin_trap();
}

}  // namespace fuzz
