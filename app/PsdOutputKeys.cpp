#include "app/PsdOutputKeys.h"

#include "platform/common/DescriptorExtensionKeys.h"

bool SetPsdOutputKeys(const std::string& psdPath, int32_t width, int32_t height,
                      Descriptor* descriptor, std::string* why) {
  if (psdPath.empty()) {
    *why = "--psd wants a file name";
    return false;
  }
  if (psdPath.size() > 259) {
    *why = psdPath + ": the path is longer than 259 bytes";
    return false;
  }
  descriptor->Set(TextItem(kPsdPathKey, kDescText, psdPath));
  if (width > 0 && height > 0)
    descriptor->Set(
        TextItem(kPsdSizeKey, kDescText, std::to_string(width) + "x" + std::to_string(height)));
  return true;
}
