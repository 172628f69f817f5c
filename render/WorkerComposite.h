// Compositing a final render's tile on its worker thread.
//
// A finished tile of the host image needs the host's input pixels beneath it
// and goes into the host's output buffer, and the host hands out both only
// for one tile at a time, on the calling thread, through advanceState. Done
// there, compositing and the host's request cost the calling thread about a
// third of a millisecond per tile, which is more than a worker needs for a
// tile of the flat style: the calling thread became the bottleneck.
//
// The source image already holds the host's input pixels at full size, so a
// worker can lay its tile out as the host's input buffer would be, composite
// into a host-shaped buffer of its slot with the very same per-pixel steps,
// and leave the calling thread only the request and a copy of the finished
// elements into the host's output buffer. The host sees the same calls in
// the same order and receives the same elements.
//
// Only where the worker has everything the composite reads: the final render
// at full size over a loaded source image of the host's depth, without a
// selection mask (the mask comes with the host's tile). Any other job, and a
// tile whose host buffers turn out otherwise, is composited on the calling
// thread as before.
#pragma once

#include "water/TileJob.h"

// Around a batch of render jobs, on the calling thread. The slots' buffers
// live from the first job that uses them to the end of the batch.
void BeginWorkerCompositeBatch();
void EndWorkerCompositeBatch();
// How many tiles of the current (or last) batch went to the host as their
// workers composited them.
int32_t HandedOverTiles();

// On the calling thread, after the job's context and records exist and
// before it starts: sets job.workerComposite and the job's host description
// (pointing at buffer pair `pair`, one of kSlotJobs per slot: slot *
// kSlotJobs + the job's place in the slot's queue) when the worker can
// composite the tile.
void PrepareWorkerComposite(TileJob& job, int32_t pair);

// On the worker, after the job's records are shaded: lays out the host's
// input of the tile from the source image and composites every pixel into
// the pair's output buffer; sets job.workerComposited.
void CompositeOnWorker(TileJob& job);

// On the calling thread, after the host answered the job's request with 0:
// copies the finished elements into the host's output buffer. False when
// the tile must be composited the usual way instead (the worker did not, or
// the host's buffers are not what the worker assumed).
bool HandOverTile(TileJob& job);
