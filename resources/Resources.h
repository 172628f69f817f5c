// The plug-in's resources: everything it carries as data for the host and
// for its own dialogs, in one table the host reads through the exported
// PluginResources. In order:
//   - the resource table and its lookup;
//   - the plug-in property list ('PiPL' 16000), which tells the host what
//     the plug-in is before any call;
//   - the scripting terminology ('aete' 16000), whose bytes are encoded by
//     the settings' terminology (settings/Terminology.h);
//   - the dialog templates;
//   - the dialog's pictures, icons and cursors, drawn at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/DialogTemplate.h"
#include "platform/PluginApi.h"
#include "platform/common/PropertyList.h"
#include "settings/Terminology.h"

// ---------------------------------------------------------------------------
// The resource table
// ---------------------------------------------------------------------------

// Every resource the plug-in carries; count gets the number of entries. This
// is what the exported PluginResources answers.
const PluginResource* NuvraResources(int32* count);
// The resource of a type and id, or null.
const PluginResource* FindResource(uint32_t type, int32_t id);
// A resource by type and name (dialog templates), or null.
const PluginResource* FindNamedResource(uint32_t type, const char* name);

// ---------------------------------------------------------------------------
// The plug-in property list
// ---------------------------------------------------------------------------

inline constexpr int32_t kPropertyListResourceId = 16000;

PropertyListInfo NuvraPropertyListInfo();
const std::vector<uint8_t>& NuvraPropertyListBytes();

// ---------------------------------------------------------------------------
// The dialog templates
// ---------------------------------------------------------------------------
// The main dialog, the About box, the information box, the preset panel of
// the open dialog, and the PSD size and progress dialogs, in dialog units of
// their font.

// Resource type of dialog templates; a template resource's data is its
// DialogTemplate record and its name the template's name.
inline constexpr uint32 kDialogResourceType = FourCC("DLOG");
// Template resources are numbered from here, in the order of DialogTemplates.
inline constexpr int32 kFirstDialogResourceId = 1000;

// The templates, for the resource table.
const DialogTemplate* const* DialogTemplates(int32_t* count);
// A template by name, or null.
const DialogTemplate* FindDialogTemplate(const char* name);

// ---------------------------------------------------------------------------
// The dialog's pictures, icons and cursors
// ---------------------------------------------------------------------------
// Every picture is stored encoded, at the size the dialog draws it: JPEG bytes for resources of the
// JPEG type, PNG bytes (8-bit RGBA) for bitmaps, icons and cursors. The window layer decodes them and
// scales them where a caller asks for another size. A picture drawn at double resolution on screens
// with a device pixel ratio of 2 is a resource of its own id (the dialog chooses it), so nothing here
// knows about screens.
//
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

// The encoded pictures compiled into the plug-in. The bytes and this table are written at build
// time by the drawing tool in resources/artgen (nuvra_artgen), as a generated source that includes
// this header; the resource table takes its picture entries from it.
struct EncodedPicture {
  uint32 type;  // kJpegResourceType, kBitmapResourceType, kIconResourceType or kCursorResourceType
  int32 id;
  const uint8_t* bytes;
  size_t size;
  int32 width, height;  // the picture's size in pixels
  int32 hotX, hotY;     // a cursor's hot spot; 0 for the others
};

// Every encoded picture (defined in the generated source).
const EncodedPicture* EncodedPictures(size_t* count);
