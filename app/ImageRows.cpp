#include "app/ImageRows.h"

#include <algorithm>
#include <exception>

namespace {

std::string OutOfMemory(int64_t bytes) {
  return "out of memory for a " + std::to_string(bytes) + "-byte image";
}

}  // namespace

bool StartImageRows(HostImage& image, int64_t expectedBytes, std::string* error) {
  image.pixels.clear();
  if (!CheckHostImageLayout(image, error)) return false;
  const int64_t full = ImageBytes(image);
  const int64_t rowBytes = RowBytes(image);
  // Whole rows, at least one.
  int64_t rows = std::max<int64_t>(1, std::min(full, std::max<int64_t>(expectedBytes, 0)) / rowBytes);
  rows = std::min<int64_t>(rows, image.height);
  try {
    image.pixels.reserve(size_t(rows * rowBytes));
  } catch (const std::exception&) {
    *error = OutOfMemory(rows * rowBytes);
    return false;
  }
  return true;
}

bool GrowImageRows(HostImage& image, int64_t rows, std::string* error) {
  rows = std::min<int64_t>(rows, image.height);
  const size_t need = size_t(rows * RowBytes(image));
  if (image.pixels.size() >= need) return true;
  const size_t full = size_t(ImageBytes(image));
  try {
    if (need > image.pixels.capacity())
      image.pixels.reserve(std::max(need, std::min(full, 2 * image.pixels.capacity())));
    image.pixels.resize(need, 0);
  } catch (const std::exception&) {
    *error = OutOfMemory(int64_t(full));
    return false;
  }
  return true;
}
