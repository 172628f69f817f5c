#include "app/MaskImage.h"

#include <cmath>
#include <cstring>
#include <vector>

bool MaskLayoutFits(const HostImage& layout, std::string* why) {
  if (layout.colorPlanes != 1 || layout.hasAlpha) {
    if (why) *why = "a mask must be a gray image without alpha";
    return false;
  }
  return true;
}

bool MakeSelectionMask(HostImage* mask, std::string* why) {
  if (!MaskLayoutFits(*mask, why)) return false;
  if (mask->depth == 8) return true;
  const int64_t count = int64_t(mask->width) * mask->height;
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    double v;
    if (mask->depth == 16) {
      uint16_t h;
      std::memcpy(&h, mask->pixels.data() + 2 * i, 2);
      v = double(h) / 32768.0;
    } else {
      float f;
      std::memcpy(&f, mask->pixels.data() + 4 * i, 4);
      v = std::isfinite(f) ? double(f) : 0.0;
    }
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    bytes[size_t(i)] = uint8_t(std::lround(v * 255.0));
  }
  mask->pixels = std::move(bytes);
  mask->depth = 8;
  return true;
}
