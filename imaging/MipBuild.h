// Mip levels: each level built from the one below it.
#pragma once

#include <cstdint>

#include "imaging/IRect.h"
#include "imaging/TiledImage.h"

// -----------------------------------------------------------------------------
// Mip builds
// -----------------------------------------------------------------------------
// Mip levels: each level built from the one below it.

// The loop that builds one level (MipLevelLoop) is declared with the tiled
// image, so the copies there can take one too.

// The one-call loop: the integer or the smooth builder (by the image's
// mipFilter) over the whole level.
void BuildLevelInOneCall(TiledImage* image, int32_t sourceLevel, const IRect& levelRect);

// Builds levels 1..maxLevel in order, one call of `loop` per level (null:
// BuildLevelInOneCall), so a level is complete before the next reads it;
// then mipState 2. With the
// pool's loop it must run on the calling (host) thread.
void BuildMipLevels(TiledImage* image, MipLevelLoop loop = BuildLevelInOneCall);

// The integer-kernel builder: the 6 x 6 kernel (total 1640) over level
// sourceLevel, for the destination pixels of rect (clipped to the level).
// Integer formats divide by the kernel total, rounding to nearest, so a
// uniform image stays uniform at every level. Vector16 takes a 2 x 2 box.
void BuildMipLevel(TiledImage* image, int32_t sourceLevel, IRect rect, int32_t destinationLevel);

// The same build with each channel summed on its own (the form of every
// format but Rgba8, whose build sums a pixel's four channels at once): the
// reference the four-channel sums are checked against.
void BuildMipLevelChannelByChannel(TiledImage* image, int32_t sourceLevel, IRect rect,
                                   int32_t destinationLevel);

// The bilinear-kernel builder (mipFilter above 0): the same kernel over
// bilinear samples of the level below, stored with WritePixel.
void BuildMipLevelSmooth(TiledImage* image, int32_t sourceLevel, IRect rect,
                         int32_t destinationLevel);
