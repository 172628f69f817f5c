// Copies between images.
#pragma once

#include "imaging/TiledImage.h"

// Equal level-0 sizes: converts level 0 (when both have tiles) and builds the
// destination's mip levels unless its edge mode is -1. Otherwise resamples
// the whole source onto the whole destination with a level bias of 0.5.
void CopyImage(const TiledImage* source, TiledImage* destination);

// Copies every tile's bytes and mipState between images of equal geometry
// (width, height, bytes per pixel, maxLevel, totalBytes), both with tiles;
// otherwise does nothing.
void CopyTiles(const TiledImage* source, TiledImage* destination);
