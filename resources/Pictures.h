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
//
// What the plug-in carries:
//   JPEG   312 logo (600 x 246); 343 "Water", 344 "View", 345 "Ripples" group headers (90 x 30);
//          346 light pad (170 x 170); memory dots (16 x 16), each odd id the pressed form of the
//          next even one: 332 blue square (temporary), 334 orange square (current, temporary),
//          336 grey round (greyed), 338 blue round (persistent), 340 orange round (current,
//          persistent), 342 empty ring.
//   bitmap 101, 102 slider tracks (135 x 13); 120, 200 slider thumb (12 x 11, 24 x 22); 179, 303
//          information picture (726 x 450, 1452 x 900); 217 memory centre (96 x 96).
//   icon   5 zoom in, 169 zoom out, 184 dice, 164 new seed, 185 load, 186 save, 187 undo,
//          225 reset, 188 next mode, 234 PSD, 235 HTML, 236 information, 192 About, 308 light marker.
//   cursor 109 over the preview (a crosshair), 107 while the view is dragged (a move cross).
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
