// Pixel centres traced ahead of their pixels: the final shading pass traces
// the centres of the next pixels of a row whose corners agree four at a time
// (their root searches in step), and each pixel takes its own when tracing it
// then would give the same record.
#pragma once

#include <cstdint>

#include "water/CastWaveRay.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"

struct TileJob;

struct CentresAhead {
  int32_t y;
  int32_t lastX;  // the pixels up to this column were looked at
  int32_t count;
  int32_t x[4];
  PixelRecord records[4];
  WaveRayWeights weights[4];
};

// Traces ahead the centres of pixels (x, y), ... of the job's row y from x on
// whose four corners agree (at most four, up to column `right` - 1), leaving
// the context's octave-weight cache as it was.
void TraceCentresAhead(int32_t x, int32_t y, int32_t right, RenderContext& ctx, const TileJob& job,
                       CentresAhead& ahead);
// The centre of pixel (x, y) from ahead when it is there and tracing it now
// would give the same record (a ray without water, or one whose octave
// weights are its own and whose seed is not the context's lodSeed); the
// context's cache then becomes what that trace leaves. False otherwise.
bool TakeCentreAhead(int32_t x, int32_t y, RenderContext& ctx, PixelRecord& centre);
