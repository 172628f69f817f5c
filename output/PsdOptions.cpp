#include "output/PsdOptions.h"

#include "host/PluginMain.h"
#include "settings/ParamBlock.h"

int32_t PsdBytesPerChannel(int32_t imageMode, int32_t depth) {
  if ((imageMode == plugInModeGrayScale || imageMode == plugInModeRGBColor) && depth < 9) return 1;
  if ((imageMode == plugInModeGray16 || imageMode == plugInModeRGB48) && depth == 16) return 2;
  if (imageMode == plugInModeRGB96 || imageMode == plugInModeGray32 || depth == 32) return 4;
  return 1;
}

PixelFormat PsdPixelFormat(int32_t bytesPerChannel) {
  if (bytesPerChannel == 4) return RgbaFloat;
  if (bytesPerChannel == 2) return Rgba16;
  return Rgba8;
}

void GetPsdOptions(const PluginGlobals& globals, PsdOptions& options) {
  options.layerChannels = 4;
  options.layerCount = 1;
  options.outputSizeMode = gParams ? gParams->outputSizeMode : 3;
  if (options.outputSizeMode == 6 && gParams) {
    options.width = gParams->psdWidth;
    options.height = gParams->psdHeight;
  } else {
    options.width = globals.offlineRect.right - globals.offlineRect.left;
    options.height = globals.offlineRect.bottom - globals.offlineRect.top;
  }
  options.bytesPerChannel =
      gFilterRecord ? PsdBytesPerChannel(gFilterRecord->imageMode, gFilterRecord->depth) : 1;
}
