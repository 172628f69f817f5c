// The settings reader over any bytes, in either mode, with a display
// thumbnail present so embedded JPEG and old-style thumbnails are decoded.
// What is read must then write out again.
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/PluginGlobals.h"
#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStream.h"

namespace {

struct State {
  ParamBlock params{};
  PluginGlobals globals{};
  WorkingBlock block{};
  State() {
    ResetParamBlock(params);
    globals.workingBlock = &block;
    // A small display thumbnail: decoding is the same at every size, and
    // resampling into it then costs little.
    if (!InitTiledImage(&globals.thumbnailImage, 16, 16, Rgba8, 0)) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State* state = new State;
  gGlobals = &state->globals;
  // One mode per input (by its length), so each input decodes its thumbnail once.
  for (int mode : {size % 2 ? kReadThumbnailOnly : kReadIntoParams}) {
    ResetParamBlock(state->params);
    gParams = &state->params;
    SettingsIn in = SettingsIn::FromMemory(data, size);
    bool thumbnailRead = false;
    const int result = ReadSettingsInto(&state->globals, &state->params, in, mode, &thumbnailRead);
    if (result == kSettingsReadOk || result == kSettingsReadTruncated) {
      // Whatever a file held, the writer takes it (the integer mirrors and
      // fixed-point fields come from the floats read).
      std::vector<uint8_t> bytes = EncodeSettings(&state->globals, false);
      if (bytes.size() < 364) __builtin_trap();
    }
  }
  gParams = nullptr;
  gGlobals = nullptr;
  return 0;
}
