// The memory behind images and their tiles. Replaceable, so that a caller
// (a test) can make allocation fail on purpose.
#pragma once

#include <cstddef>

struct ImageAllocator {
  void* (*allocate)(size_t bytes);  // zero-initialised memory, or null
  void (*release)(void* pointer);   // null is fine
};

// Installs an allocator; null restores the default (calloc and free).
void SetImageAllocator(const ImageAllocator* allocator);

void* ImageAllocate(size_t bytes);
void ImageRelease(void* pointer);
