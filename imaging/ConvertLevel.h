// Copies one level of an image into a level of another, converting formats.
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"

// Copies the overlap of the two levels (both anchored at 0, 0) pixel by
// pixel. Four-channel to one-channel stores the luminance
// 0.3 R + 0.59 G + 0.11 B; one-channel to four-channel writes (g, g, g, 1).
void ConvertLevel(const TiledImage* source, TiledImage* destination, int32_t sourceLevel,
                  int32_t destinationLevel);
