// A selection mask from an image file: one 8-bit value per pixel, 255
// filtered, 0 left alone.
#pragma once

#include <string>

#include "app/HostImage.h"

// Whether an image of this layout (pixels not needed) can be a mask: gray
// without alpha; false with the reason.
bool MaskLayoutFits(const HostImage& layout, std::string* why);
// Gray images of every depth become 8-bit selections in place (16-bit host
// values 0..32768 and floats 0..1 are rounded to 0..255). False, with the
// reason, for colour images and images with alpha.
bool MakeSelectionMask(HostImage* mask, std::string* why);
