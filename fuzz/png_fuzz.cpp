// The host program's PNG reader over any bytes.
#include "fuzz/ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadWriteRead(data, size, &ReadPngFile, ImageFileFormat::png);
  return 0;
}
