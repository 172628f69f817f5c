// The property-list decoder over any bytes; a list it takes must encode and
// decode to the same properties, and its enabling expression is evaluated
// for every document kind the host program offers.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/EnableExpression.h"
#include "platform/PluginApi.h"
#include "platform/common/PropertyList.h"

namespace {

bool SameInfo(const PropertyListInfo& a, const PropertyListInfo& b) {
  return a.kind == b.kind && a.name == b.name && a.category == b.category &&
         a.versionMajor == b.versionMajor && a.versionMinor == b.versionMinor &&
         a.entryPoint == b.entryPoint && a.supportedModes == b.supportedModes &&
         a.enableInfo == b.enableInfo && a.terminologyClass == b.terminologyClass &&
         a.terminologyEvent == b.terminologyEvent && a.terminologyId == b.terminologyId &&
         a.terminologyScope == b.terminologyScope && a.hasFilterCases == b.hasFilterCases &&
         std::memcmp(a.filterCases, b.filterCases, sizeof a.filterCases) == 0;
}

void Evaluate(const std::string& expression) {
  static const int32_t modes[] = {plugInModeGrayScale, plugInModeRGBColor, plugInModeGray16,
                                  plugInModeRGB48, plugInModeGray32, plugInModeRGB96,
                                  plugInModeMultichannel};
  for (int32_t mode : modes)
    for (int alpha = 0; alpha < 2; ++alpha) {
      EnableContext context;
      context.imageMode = mode;
      context.imageDepth = mode == plugInModeGray16 || mode == plugInModeRGB48   ? 16
                           : mode == plugInModeGray32 || mode == plugInModeRGB96 ? 32
                                                                                 : 8;
      context.hasAlpha = alpha != 0;
      context.hasSelection = alpha != 0;
      bool enabled = false;
      std::string error;
      if (EvaluateEnableExpression(expression, context, &enabled, &error)) {
        // Read the answer as a byte: a bool holding anything but 0 or 1 is
        // the trace of an uninitialised value.
        unsigned char raw;
        std::memcpy(&raw, &enabled, 1);
        if (raw > 1) __builtin_trap();
      } else if (error.empty()) {
        __builtin_trap();
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PropertyListInfo info;
  std::string error;
  if (!DecodePropertyList(data, size, &info, &error)) {
    // The text itself as an enabling expression.
    if (size < 512) Evaluate(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
  }
  const std::vector<uint8_t> encoded = EncodePropertyList(info);
  PropertyListInfo again;
  if (!DecodePropertyList(encoded.data(), encoded.size(), &again, &error)) __builtin_trap();
  if (!SameInfo(info, again)) __builtin_trap();
  Evaluate(info.enableInfo);
  return 0;
}
