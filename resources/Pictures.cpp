// The dialog's pictures in the resource table, and their lookup.
#include "resources/Pictures.h"

#include "resources/PictureData.h"
#include "resources/Resources.h"

void AppendPictureResources(std::vector<PluginResource>& table) {
  size_t count = 0;
  const EncodedPicture* pictures = EncodedPictures(&count);
  for (size_t i = 0; i < count; ++i)
    table.push_back({pictures[i].type, pictures[i].id, nullptr, pictures[i].bytes, pictures[i].size});
}

namespace {

bool IsPictureType(uint32 type) {
  return type == kJpegResourceType || type == kBitmapResourceType || type == kIconResourceType ||
         type == kCursorResourceType;
}

}  // namespace

const PluginResource* FindPictureResource(uint32 type, int32 id) {
  // Found through the plug-in's own table, so a caller sees exactly what the host sees.
  return IsPictureType(type) ? FindResource(type, id) : nullptr;
}

CursorHotSpot CursorHotSpotOf(int32 id) {
  size_t count = 0;
  const EncodedPicture* pictures = EncodedPictures(&count);
  for (size_t i = 0; i < count; ++i)
    if (pictures[i].type == kCursorResourceType && pictures[i].id == id) return {pictures[i].hotX, pictures[i].hotY};
  return {};
}
