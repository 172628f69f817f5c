// Finishes a traced render job on the calling thread: every pixel of the
// job's rectangle is combined with the image beneath it by the glue mode,
// limited by the host's selection mask and written to the render target.
#pragma once

#include <cstdint>

struct TileJob;

// Called for a finished job of the render kind once the host has been asked
// for the job's buffers (targets 0 and 1). Fills job.grid.host from the
// current FilterRecord and composites each pixel, row by row: pixels whose
// shading saw only the picture take the picture's own pixel.
void CompositeJob(TileJob& job);

// The compositing loop of a job whose record grid is filled: each record,
// row by row, through CompositePixel or CompositePicturePixel. `stopped`,
// when given, is asked before every row; true ends the loop. False when it
// ended early (stopped, or a row without records).
bool CompositeRecords(const TileJob& job, bool (*stopped)());

// One pixel: W is the rendered colour (R, G, B, A) of pixel (x, y).
void CompositePixel(int32_t x, int32_t y, const float W[4], const TileJob& job);

// A pixel whose render is the picture itself (above the water): the
// picture's own pixel takes the place of W, and where the glue and the
// selection give that pixel back, its own elements are written unchanged.
// Without a picture to read (no host input) W is composited as rendered.
void CompositePicturePixel(int32_t x, int32_t y, const float W[4], const TileJob& job);
