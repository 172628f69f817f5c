// The pixel store of an image while a decoder fills it row by row. A file's
// header may declare far more pixels than the file holds; the store takes
// memory for the rows that arrive, not for the declared size, so a small
// damaged file costs little however large it says it is.
#pragma once

#include <cstdint>
#include <string>

#include "app/HostImage.h"

// Checks the declared layout (CheckHostImageLayout) and takes memory for at
// most `expectedBytes` (the rows the file can plausibly hold), without
// sizing the store yet. False with a reason.
bool StartImageRows(HostImage& image, int64_t expectedBytes, std::string* error);
// Makes rows 0 .. rows - 1 present (new rows are zero); the memory grows
// geometrically up to the declared size. False (out of memory) with a reason.
bool GrowImageRows(HostImage& image, int64_t rows, std::string* error);
