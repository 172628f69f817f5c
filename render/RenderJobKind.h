// The render kind (2) of the pool's jobs: its context and record grid, its
// work on the worker, and its hand-over to the host and the compositor.
#pragma once

#include "render/TileJob.h"

// On the calling thread, around a batch of render jobs: between the two, the
// jobs start from one context derived for the batch instead of each deriving
// its own (the settings, noise tables and image do not change in a batch).
void BeginRenderBatch();
void EndRenderBatch();
// On the calling thread, before the job starts: allocates the job's context
// and its PixelRecord grid, then prepares the context.
void BeginRenderJob(TileJob& job);
// On the worker: traces and shades the job's tile (and composites it, for a
// job that PrepareWorkerComposite marked).
void RunRenderJob(TileJob& job);
// On the calling thread, once the job is done: unless the target is the
// filter's own image, asks the host for the tile (its answer becomes the
// filter's result); then, when the host answered 0, composites the tile, or
// copies it into the host's buffer when its worker composited it already.
void FinishRenderJob(TileJob& job);
// Releases the job's record grid and context.
void EndRenderJob(TileJob& job);
