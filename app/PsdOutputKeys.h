// The descriptor items of "--psd FILE.psd [--psd-size WxH]": the plug-in
// writes the rendered look as a layered PSD file at the image's depth after
// its final render (keys NvPs and NvPz of
// platform/common/DescriptorExtensionKeys.h).
#pragma once

#include <cstdint>
#include <string>

#include "app/Descriptors.h"

// Sets the path item and, when width and height are given (non-zero), the
// size item "WIDTHxHEIGHT" (the plug-in clamps each side to 2..30000).
// False with a reason when the path is empty or longer than 259 bytes.
bool SetPsdOutputKeys(const std::string& psdPath, int32_t width, int32_t height,
                      Descriptor* descriptor, std::string* why);
