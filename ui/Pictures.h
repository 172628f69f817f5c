// The dialog's pictures, icons and cursors, decoded from the plug-in's
// resources at the size they are drawn.
#pragma once

#include <cstdint>

#include "platform/Window.h"

// The picture `id` of a resource type (kJpegResourceType, kBitmapResourceType,
// kIconResourceType) at exactly width x height pixels, or at the picture's
// own size when width is 0; null when there is no such picture or it does
// not decode. The caller destroys it (DestroyPicture) after drawing.
Bitmap LoadPicture(int32_t id, uint32_t type, void* module, int32_t width, int32_t height);
// The cursor resource `id` with its hot spot (null when there is none).
Cursor LoadCursorResource(int32_t id);
