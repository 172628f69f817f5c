#include "imaging/ImageAllocator.h"

#include <cstdlib>

namespace {

void* DefaultAllocate(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void DefaultRelease(void* pointer) { std::free(pointer); }

const ImageAllocator kDefaultAllocator = {DefaultAllocate, DefaultRelease};
const ImageAllocator* gImageAllocator = &kDefaultAllocator;

}  // namespace

void SetImageAllocator(const ImageAllocator* allocator) {
  gImageAllocator = allocator ? allocator : &kDefaultAllocator;
}

void* ImageAllocate(size_t bytes) { return gImageAllocator->allocate(bytes); }

void ImageRelease(void* pointer) {
  if (pointer) gImageAllocator->release(pointer);
}
