// What a PSD document is written with: its layer layout, size and depth.
#pragma once

#include <cstdint>

#include "host/PluginGlobals.h"
#include "imaging/TiledImage.h"

struct PsdOptions {
  int32_t layerChannels;  // 4: alpha, red, green, blue
  int32_t layerCount;     // 1
  int32_t width, height;
  int32_t outputSizeMode;   // copied from the settings
  int32_t bytesPerChannel;  // 1, 2 or 4
};

// 1, 2 or 4 bytes per channel for the host's image mode and depth.
int32_t PsdBytesPerChannel(int32_t imageMode, int32_t depth);
// The offline image's pixel format for a channel size: Rgba8, Rgba16 or RgbaFloat.
PixelFormat PsdPixelFormat(int32_t bytesPerChannel);

// Fills the options from the working state, the settings (gParams) and the
// host's record (gFilterRecord; 8 bits when there is none).
void GetPsdOptions(const PluginGlobals& globals, PsdOptions& options);
