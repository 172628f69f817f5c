// The shading pass of a render job, after its record grid has been traced.
#pragma once

struct TileJob;

// Shades every pixel of the job's rectangle and stores the finished colour
// (r, g, b, a, NaN components as 0) in the colour field of the pixel's grid
// record, from where compositing takes it. Runs on the job's worker thread;
// a job without a context, grid or source image is left alone.
void ShadeJob(TileJob& job);
