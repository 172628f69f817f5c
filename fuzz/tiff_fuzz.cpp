// The host program's TIFF reader over any bytes.
#include <tiffio.h>

#include "fuzz/ImageFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The library's own complaints about broken files are not findings.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadWriteRead(data, size, &ReadTiffFile, ImageFileFormat::tiff);
  return 0;
}
