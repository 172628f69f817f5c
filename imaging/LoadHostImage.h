// Loads the whole host image into level 0 of the main source image.
#pragma once

#include <cstdint>

struct TiledImage;

// Requests the host's pixels tile by tile at full size (scale 1, no pan)
// and copies each tile in. On a host error the error becomes the filter's
// result, the working state's loading flag is cleared and the load stops.
// The view settings and the host's request rectangles are put back either
// way; mipState becomes 1 only after a complete load.
void LoadHostImage(TiledImage& image);

// The internal error code recorded when the host fails during the load.
constexpr int32_t kLoadHostImageError = 231;
