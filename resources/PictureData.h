// The encoded pictures compiled into the plug-in. The bytes and this table are written at build
// time by the drawing tool in resources/artgen (nuvra_artgen); resources/Pictures.cpp puts them
// into the resource table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/PluginApi.h"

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

// Appends a resource entry for every encoded picture (called when the resource table is built).
void AppendPictureResources(std::vector<PluginResource>& table);
