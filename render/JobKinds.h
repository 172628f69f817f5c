// What the pool's jobs do: the render kind (trace, shade and composite a
// tile, with the memory of its PixelRecord grid) and the mip kinds (build
// one mip level over a tile, and the pool's loop that builds a whole level).
#pragma once

#include <cstdint>

#include "platform/PluginApi.h"
#include "water/TileJob.h"

// -----------------------------------------------------------------------------
// PixelRecord grid memory
// -----------------------------------------------------------------------------
// The memory of a job's PixelRecord grid: from the host's buffer callbacks,
// or zero-initialised process memory when the host cannot supply it.

// A zeroed grid of bytes; *id is the host buffer holding it, or null when it
// came from the process heap. Null (and *id null) when neither can supply it.
// With zeroHostMemory false a host buffer is left as the host gives it (for a
// grid its job writes in full before reading it).
void* AllocatePixelRecords(int64_t bytes, BufferID* id, bool zeroHostMemory = true);
// Releases a grid from AllocatePixelRecords (null is fine).
void ReleasePixelRecords(void* records, BufferID id);

// -----------------------------------------------------------------------------
// The render kind
// -----------------------------------------------------------------------------
// The render kind (2) of the pool's jobs: its context and record grid, its
// work on the worker, and its hand-over to the host and the compositor.

// On the calling thread, around a batch of render jobs: between the two, the
// jobs start from one context derived for the batch instead of each deriving
// its own (the settings, noise tables and image do not change in a batch).
void BeginRenderBatch();
void EndRenderBatch();
// On the calling thread, before the job starts: allocates the job's context
// and its PixelRecord grid, then prepares the context.
void BeginRenderJob(TileJob& job);
// On the slot's worker, before the job runs: lends a final wave-pass job's
// context the tables of kept rays and samples of the pool slot (allocated
// once per slot, by its worker: on the calling thread, the first round's
// allocations queued behind the workers' page faults and held back every
// later start); other renders, and a slot without the memory, go without.
void AttachSlotTraceMemo(TileJob& job, int32_t slot);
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

// -----------------------------------------------------------------------------
// The mip kinds
// -----------------------------------------------------------------------------
// The worker's work for the mip kinds (-1000 integer, -1001 smooth), and the
// loop that runs a level's build as one batch of them.

struct MipJobParams {  // the layout of JobParams for the mip kinds
  TiledImage* image;   // bytes 0..7
  int32_t sourceLevel; // bytes 8..11
  IRect rect;          // bytes 12..27
};
static_assert(sizeof(MipJobParams) <= kJobParamBytes);

// The pool's loop for BuildMipLevels (imaging/MipBuild.h): one batch of mip
// jobs over the level, the integer or the smooth kind by the image's
// mipFilter. On the calling thread.
void BuildLevelOnPool(TiledImage* image, int32_t sourceLevel, const IRect& levelRect);

// Builds level sourceLevel + 1 of the block's image over the job's tile
// (offset by the batch rectangle), when that level exists.
void RunMipJob(TileJob& job);
