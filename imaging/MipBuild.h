// Mip levels: each level built from the one below it.
#pragma once

#include <cstdint>

#include "imaging/IRect.h"
#include "imaging/TiledImage.h"

// -----------------------------------------------------------------------------
// Mip builds
// -----------------------------------------------------------------------------
// Mip levels: each level built from the one below it.

// Builds levels 1..maxLevel in order, one thread-pool batch per level, so a
// level is complete before the next reads it; then mipState 2. Must run on
// the calling (host) thread.
void BuildMipLevels(TiledImage* image);

// The integer-kernel builder: the 6 x 6 kernel (total 1640) over level
// sourceLevel, for the destination pixels of rect (clipped to the level).
// Integer formats divide by the kernel total, rounding to nearest, so a
// uniform image stays uniform at every level. Vector16 takes a 2 x 2 box.
void BuildMipLevel(TiledImage* image, int32_t sourceLevel, IRect rect, int32_t destinationLevel);

// The bilinear-kernel builder (mipFilter above 0): the same kernel over
// bilinear samples of the level below, stored with WritePixel.
void BuildMipLevelSmooth(TiledImage* image, int32_t sourceLevel, IRect rect,
                         int32_t destinationLevel);
