// Loading 32-bit BGRA pixels (decoded pictures) into an image.
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"

// For an Rgba8 image with tiles: stores each pixel of a BGRA buffer (rows
// of the image's width) as R = byte 2, G = byte 1, B = byte 0, A = 255; then
// builds the mip levels unless the edge mode is -1.
void FillFromBgra(const uint8_t* pixels, TiledImage* image);
