// Resamples one thumbnail image onto another of any size (equal sizes copy
// with format conversion).
#pragma once

#include "imaging/TiledImage.h"

void ResampleThumbnail(const TiledImage* source, TiledImage* destination);
