#include "resources/PropertyListResource.h"

#include "platform/PluginApi.h"

PropertyListInfo NuvraPropertyListInfo() {
  PropertyListInfo info;
  info.kind = FourCC("8BFM");
  info.name = "Nuvra 2...";
  info.category = "Corvane Labs";
  info.versionMajor = 4;
  info.versionMinor = 0;
  info.entryPoint = "PluginMain";
  info.supportedModes = uint16_t(1u << plugInModeGrayScale | 1u << plugInModeRGBColor);
  info.enableInfo =
      "( in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode, Gray32Mode, "
      "RGB96Mode) ) && (PSHOP_ImageMode !=  MultichannelMode)";
  info.terminologyClass = FourCC("NVL2");
  info.terminologyEvent = FourCC("NVL2");
  info.terminologyId = 16000;
  info.terminologyScope = "Corvane Labs Nuvra 2";
  info.hasFilterCases = true;
  for (FilterCaseInfo& c : info.filterCases)
    c = {inStraightData, outStraightData, uint8_t(1u << PIFilterDontCopyToDestinationBit), 0};
  return info;
}

const std::vector<uint8_t>& NuvraPropertyListBytes() {
  static const std::vector<uint8_t> bytes = EncodePropertyList(NuvraPropertyListInfo());
  return bytes;
}
