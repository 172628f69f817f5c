#include "app/HostImage.h"

namespace {
// Images beyond this many pixels a side are refused before any allocation.
constexpr int32_t kMaxSide = 300000;
// And beyond this many bytes in all (16 GiB).
constexpr int64_t kMaxBytes = int64_t(16) << 30;
}  // namespace

bool CheckHostImageLayout(const HostImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide) {
    if (error) *error = "image size " + std::to_string(image.width) + " x " +
                        std::to_string(image.height) + " is not supported";
    return false;
  }
  if ((image.colorPlanes != 1 && image.colorPlanes != 3) ||
      (image.depth != 8 && image.depth != 16 && image.depth != 32)) {
    if (error) *error = "unsupported pixel layout";
    return false;
  }
  const int64_t bytes = ImageBytes(image);
  if (bytes > kMaxBytes) {
    if (error) *error = "image too large (" + std::to_string(bytes) + " bytes)";
    return false;
  }
  return true;
}

bool AllocateHostImage(HostImage& image, std::string* error) {
  if (!CheckHostImageLayout(image, error)) return false;
  const int64_t bytes = ImageBytes(image);
  try {
    image.pixels.assign(size_t(bytes), 0);
  } catch (...) {
    if (error) *error = "out of memory for a " + std::to_string(bytes) + "-byte image";
    return false;
  }
  return true;
}

void MapFileToHost16(HostImage& image) {
  if (image.depth != 16) return;
  const size_t n = image.pixels.size() / 2;
  uint16_t* p = reinterpret_cast<uint16_t*>(image.pixels.data());
  image.fileValues16 = std::make_shared<const std::vector<uint16_t>>(p, p + n);
  for (size_t i = 0; i < n; ++i) p[i] = FileToHost16(p[i]);
}

std::string DescribeImage(const HostImage& image) {
  std::string s = image.colorPlanes == 1 ? "Gray" : "RGB";
  if (image.depth == 16) s += image.colorPlanes == 1 ? "16" : "48";
  if (image.depth == 32) s += image.colorPlanes == 1 ? "32" : "96";
  if (image.hasAlpha) s += " + alpha";
  return s;
}
