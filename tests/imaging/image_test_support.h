// Small helpers for the image-store tests: images filled with a value or a
// seeded pattern, and an allocator that runs out after a set number of
// allocations.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "imaging/TiledImage.h"

namespace imagetest {

// Counts live blocks and fails every allocation once `budget` is spent.
struct CountingAllocator {
  static inline int64_t budget = -1;  // -1: never fail
  static inline int64_t live = 0;
  static void* Allocate(size_t bytes) {
    if (budget == 0) return nullptr;
    if (budget > 0) --budget;
    ++live;
    return std::calloc(1, bytes ? bytes : 1);
  }
  static void Release(void* p) {
    --live;
    std::free(p);
  }
};

// Installs the counting allocator for one scope.
class ScopedCountingAllocator {
 public:
  explicit ScopedCountingAllocator(int64_t budget) {
    CountingAllocator::budget = budget;
    CountingAllocator::live = 0;
    SetImageAllocator(&allocator_);
  }
  ~ScopedCountingAllocator() { SetImageAllocator(nullptr); }
  int64_t Live() const { return CountingAllocator::live; }

 private:
  ImageAllocator allocator_ = {CountingAllocator::Allocate, CountingAllocator::Release};
};

// Sets every element of level 0 to the same bytes.
inline void FillLevel(TiledImage* image, int32_t level, const void* element) {
  for (int32_t y = 0; y < image->height[level]; ++y)
    for (int32_t x = 0; x < image->width[level]; ++x)
      std::memcpy(TexelAddress(image, level, x, y), element, size_t(image->bytesPerPixel));
}

// Level 0 filled with seeded random bytes (floats get values in 0..1).
inline void FillRandom(TiledImage* image, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < image->height[0]; ++y) {
    for (int32_t x = 0; x < image->width[0]; ++x) {
      uint8_t* p = TexelAddress(image, 0, x, y);
      if (image->format == RgbaFloat || image->format == GrayFloat) {
        float* f = reinterpret_cast<float*>(p);
        for (int c = 0; c < image->channels; ++c) f[c] = float(rng() % 10000) / 9999.0f;
      } else if (image->bytesPerChannel == 2) {
        uint16_t* v = reinterpret_cast<uint16_t*>(p);
        for (int c = 0; c < image->channels; ++c) v[c] = uint16_t(rng() % 32769);
      } else {
        for (int b = 0; b < image->bytesPerPixel; ++b) p[b] = uint8_t(rng());
      }
    }
  }
}

// True when every element of a level holds the same bytes as (0, 0).
inline bool LevelIsUniform(const TiledImage* image, int32_t level) {
  const uint8_t* first = TexelAddress(image, level, 0, 0);
  for (int32_t y = 0; y < image->height[level]; ++y)
    for (int32_t x = 0; x < image->width[level]; ++x)
      if (std::memcmp(TexelAddress(image, level, x, y), first, size_t(image->bytesPerPixel)))
        return false;
  return true;
}

// True when the two images hold the same bytes at every pixel of every level.
inline bool SamePixels(const TiledImage* a, const TiledImage* b) {
  if (a->maxLevel != b->maxLevel || a->bytesPerPixel != b->bytesPerPixel) return false;
  for (int32_t k = 0; k <= a->maxLevel; ++k) {
    if (a->width[k] != b->width[k] || a->height[k] != b->height[k]) return false;
    for (int32_t y = 0; y < a->height[k]; ++y)
      for (int32_t x = 0; x < a->width[k]; ++x)
        if (std::memcmp(TexelAddress(a, k, x, y), TexelAddress(b, k, x, y),
                        size_t(a->bytesPerPixel)))
          return false;
  }
  return true;
}

}  // namespace imagetest
