// Resampling one image onto (part of) another through the trilinear sampler.
#pragma once

#include "imaging/IRect.h"
#include "imaging/TiledImage.h"

// Fills destinationRect of the destination's level 0 from the whole source.
// The level of detail is log2(source width / destination width) - bias
// (only the rectangles' widths set it); then the destination's mip levels
// are built unless its edge mode is -1.
void ResampleImage(const TiledImage* source, TiledImage* destination, IRect sourceRect,
                   IRect destinationRect, float bias);
