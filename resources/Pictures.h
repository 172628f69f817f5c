// The dialog's pictures, icons and cursors as resources of the plug-in.
//
// Every picture is stored encoded, at the size the dialog draws it: JPEG bytes for resources of the
// JPEG type, PNG bytes (8-bit RGBA) for bitmaps, icons and cursors. The window layer decodes them and
// scales them where a caller asks for another size. A picture drawn at double resolution on screens
// with a device pixel ratio of 2 is a resource of its own id (the dialog chooses it), so nothing here
// knows about screens.
#pragma once

#include <cstdint>

#include "platform/PluginApi.h"

// Sizes: JPEG and bitmap pictures have the sizes the dialog lays them out at. Icons are 64 x 64
// pixels, twice the usual 32, so that they scale down cleanly into the dialog's 16- to 32-pixel
// picture buttons and stay sharp on double-resolution screens. Cursors are 32 x 32.
inline constexpr int32 kIconPixels = 64;
inline constexpr int32 kCursorPixels = 32;

// Resource types of the table (FourCC codes).
inline constexpr uint32 kJpegResourceType = FourCC("JPEG");
inline constexpr uint32 kBitmapResourceType = FourCC("BMP ");
inline constexpr uint32 kIconResourceType = FourCC("ICON");
inline constexpr uint32 kCursorResourceType = FourCC("CURS");

// A cursor's hot spot, in pixels from its top left corner.
struct CursorHotSpot {
  int32 x = 0;
  int32 y = 0;
};

// The resource of the given type and id, or null when the plug-in has none.
const PluginResource* FindPictureResource(uint32 type, int32 id);

// The hot spot of cursor `id` (0, 0 for an unknown cursor).
CursorHotSpot CursorHotSpotOf(int32 id);
