// The host program's mask reading over any bytes: the image file (PNG or
// TIFF, by its content) made into a selection.
#include <tiffio.h>

#include "app/MaskImage.h"
#include "fuzz/ImageFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::MemoryFile file(data, size);
  HostImage mask;
  std::string why;
  if (!ReadImageFile(file.Path(), &mask, &why)) return 0;
  const int32_t width = mask.width, height = mask.height;
  if (!MakeSelectionMask(&mask, &why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  // One 8-bit value per pixel, the size unchanged.
  if (mask.width != width || mask.height != height || mask.depth != 8 || mask.colorPlanes != 1 ||
      mask.hasAlpha || mask.pixels.size() != size_t(width) * size_t(height))
    __builtin_trap();
  return 0;
}
