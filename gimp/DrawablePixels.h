// A GIMP drawable as the host image the filter sees, and back: the pixels
// travel through GEGL buffers in a babl format of the drawable's own colour
// space and tone curve, at the depth the filter takes (8 bits, 16 bits, or
// 32-bit float for every deeper or fractional precision).
#pragma once

#include <libgimp/gimp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/HostImage.h"

struct DrawableLayout {
  int32_t width = 0, height = 0;
  int32_t offsetX = 0, offsetY = 0;  // the drawable's place in the image
  int32_t colorPlanes = 1;           // 1 gray, 3 RGB
  bool hasAlpha = false;
  int32_t depth = 8;                 // what the filter is handed: 8, 16 or 32 (float)
  const Babl* format = nullptr;      // the transfer format of that depth
};

// The layout of a drawable of an RGB or gray image; false with a reason for
// anything else (indexed images).
bool DescribeDrawable(gint32 image, gint32 drawable, DrawableLayout* layout, std::string* why);

// The drawable's pixels in host values (16-bit: 0..32768), with the image's
// colour profile when it has one of its own.
bool ReadDrawable(gint32 image, gint32 drawable, const DrawableLayout& layout, HostImage* out,
                  std::string* why);

// The selection over the drawable as width x height bytes (255 selected);
// false when the image has no selection.
bool ReadSelectionMask(gint32 image, const DrawableLayout& layout, std::vector<uint8_t>* mask);

// Writes host values into the drawable's shadow buffer (merged by the caller).
void WriteShadow(gint32 drawable, const DrawableLayout& layout, const HostImage& image);
