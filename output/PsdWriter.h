// Writing the current look as a layered PSD document at the host's depth:
// the file is streamed section by section and the layer is rendered offline
// on the way; only the offline image is held in memory (and, when its size
// or format is not the source image's, the picture it is rendered from).
#pragma once

#include <cstdint>

#include "output/PsdOptions.h"
#include "output/PsdStream.h"
#include "settings/ParamBlock.h"

// The chosen file: 8 bytes that carry nothing, then the full path.
struct PsdFileRecord {
  uint8_t unused[8];
  char path[kPathBytes];
};
static_assert(sizeof(PsdFileRecord) == sizeof(ParamBlock::psdTarget));

constexpr int32_t kPsdNoImage = -99;  // the offline image cannot be created

// Opens the record's path and writes the document, leaving the view state
// (pan, render target, preview scale, the host's rectangles) as it was. The
// document is written beside the path and takes its place only when
// complete (OpenPsdFile), so an existing file is replaced whole or not at all.
// Answers 0; writErr when the file cannot be opened (nothing is written), when a
// write fails or when the document is too large for the format (the file is
// left as it was); -99 when the offline image (or the picture it is rendered
// from) cannot be allocated (the file is left as it was).
int32_t WritePsdFile(const PsdFileRecord& record);

// Writes the document into an open file and closes it: 0 when every write,
// the cut and the close succeeded, writErr otherwise, -99 when the offline image
// cannot be created.
int32_t WritePsd(PsdFile& file, const PsdOptions& options);
