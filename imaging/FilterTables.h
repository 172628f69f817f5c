// The resampling weights every image carries: a Lanczos-2 kernel averaged
// over almost one pixel, tabled for 128 sub-pixel phases.
#pragma once

#include "imaging/TiledImage.h"

enum : int {
  kFilterFloatA = 0,    // 0..3 normalised A..D, 4 the rest of the unit sum
  kFilterInt8A = 5,     // 5..8 A..D scaled to 2048, 9 the rest of 2048
  kFilterInt16A = 10,   // 10..13 A..D scaled to 32768, 14 the rest of 32768
  kFilterSampleA = 15,  // 15..18 A..D as floats, 19 the rest of 1
};

// Fills all 20 tables.
void BuildFilterTables(FilterTables* tables);
// Copies the tables (built once per process) into a record.
void CopyFilterTables(FilterTables* tables);
