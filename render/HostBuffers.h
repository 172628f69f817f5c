// The host's buffers as the render sees them: the description of the host's
// buffers filled from the host's record, the working format of images that
// mirror the host image, and loading the host image into the source image.
#pragma once

#include <cstdint>

#include "imaging/HostPixels.h"
#include "imaging/TiledImage.h"

struct PluginGlobals;  // the working state (host/PluginGlobals.h)

// -----------------------------------------------------------------------------
// Host pixel format
// -----------------------------------------------------------------------------

// Fills the description from gFilterRecord for a job composited into
// `target`. Target 2 never reads the host's buffers (the host is not asked
// for them), so its input, output and mask stay empty; targetImage is the
// image of target 2 and decides whether that target is float. The preview
// fields are taken from `globals` for target 1.
void FillHostPixelFormat(HostPixelFormat& f, int32_t target, int32_t glue,
                         TiledImage* targetImage, const PluginGlobals* globals);

// The format of an image that mirrors the host image: RgbaFloat for the
// 32-bit modes or depth, Rgba16 for the 16-bit modes at depth 16, else Rgba8.
PixelFormat HostWorkingFormat();

// -----------------------------------------------------------------------------
// Load host tile
// -----------------------------------------------------------------------------
// Copies the host's input buffer of one tile into the source image.

// The host has just delivered its input for the tile's rectangle: all its
// rows and its full 512 columns, edge pixels replicated beyond the image.
// Copies it into tile tileIndex of level 0 without scaling; nothing is copied
// when the image's format does not match the host's depth (Rgba8 for 8-bit,
// Rgba16 for 16-bit, RgbaFloat for 32-bit) or there is no input buffer. The
// rows are copied in bands on the pool's threads; call it on the host's
// thread, outside a batch.
void LoadHostTile(TiledImage& image, int32_t tileIndex);

// -----------------------------------------------------------------------------
// Load host image
// -----------------------------------------------------------------------------
// Loads the whole host image into level 0 of the main source image.

// Writes every page of every tile of the image once (level 0 only for an
// image without mips), on the pool's threads and without changing a byte,
// so that the pages exist before the load and the mip build write them.
// Called on the host's thread, outside a batch.
void TouchImagePages(TiledImage& image);

// Touches the image's pages, then requests the host's pixels tile by tile
// at full size (scale 1, no pan) and copies each tile in. On a host error
// the error becomes the filter's result, the working state's loading flag
// is cleared and the load stops.
// The view settings and the host's request rectangles are put back either
// way; mipState becomes 1 only after a complete load.
void LoadHostImage(TiledImage& image);

// The internal error code recorded when the host fails during the load.
constexpr int32_t kLoadHostImageError = 231;
