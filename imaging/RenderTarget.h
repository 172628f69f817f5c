// What a render writes into: the pixel writers store into one of these, and
// the settings record names the current one (ParamBlock::renderTarget).
#pragma once

#include <cstdint>

// The settings record's field stays a 32-bit integer: its layout is stored.
enum RenderTargetKind : int32_t {
  kTargetHostImage = 0,     // the host's output buffer
  kTargetPreview = 1,       // the dialog's preview buffer
  kTargetOfflineImage = 2,  // an image of the filter's own (the PSD layer, offline renders)
};
