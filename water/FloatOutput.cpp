#include "water/FloatOutput.h"

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/TiledImage.h"
#include "platform/PluginApi.h"
#include "settings/ParamBlock.h"

bool FloatOutput(const ParamBlock& params, const FilterRecord* host, const WorkingBlock* working) {
  switch (params.renderTarget) {
    case 0:
      return host != nullptr && (host->imageMode == plugInModeRGB96 ||
                                 host->imageMode == plugInModeGray32 || host->depth == 32);
    case 2: {
      const TiledImage* out = working != nullptr ? working->renderOutput : nullptr;
      return out != nullptr && (out->format == GrayFloat || out->format == RgbaFloat);
    }
    default:
      return false;
  }
}

bool FloatOutput() {
  if (gParams == nullptr) return false;
  return FloatOutput(*gParams, gFilterRecord,
                     gGlobals != nullptr ? gGlobals->workingBlock : nullptr);
}
