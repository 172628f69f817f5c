// Pictures are stored encoded (JPEG, PNG) in the resource table and decoded
// on every use: nothing is cached, and a picture that does not decode is
// simply not drawn.
#include "ui/Pictures.h"

#include "platform/DrawContext.h"
#include "resources/Resources.h"

Bitmap LoadPicture(int32_t id, uint32_t type, void*, int32_t width, int32_t height) {
  const PluginResource* r = FindPictureResource(type, id);
  if (!r || !r->data || !r->size) return nullptr;
  if (width < 0 || height < 0 || (width > 0 && height == 0)) return nullptr;
  return DecodePicture(r->data, r->size, width, width == 0 ? 0 : height);
}

Cursor LoadCursorResource(int32_t id) {
  const PluginResource* r = FindPictureResource(kCursorResourceType, id);
  if (!r || !r->data || !r->size) return nullptr;
  const CursorHotSpot hot = CursorHotSpotOf(id);
  return CreateCursorFromPicture(r->data, r->size, hot.x, hot.y);
}
