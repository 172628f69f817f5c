// The unit of parallel work: one 64 x 64 tile of a batch rectangle. The pool
// (render/) fills the record and schedules it; the renderer's workers read
// it while they trace and shade the tile, so it sits here, beneath both.
#pragma once

#include <atomic>
#include <cstdint>

#include "imaging/HostPixels.h"
#include "imaging/IRect.h"
#include "imaging/TiledImage.h"

struct PluginGlobals;  // the working state (host/PluginGlobals.h)
struct RenderContext;

constexpr int32_t kJobTileSize = 64;
constexpr int32_t kJobParamBytes = 96;

// Job kinds.
enum : int32_t {
  kJobRender = 2,          // trace and shade the water, then composite
  kJobMipLevel = -1000,    // integer mip builder for one level
  kJobMipSmooth = -1001,   // smooth (float) mip builder for one level
};

struct TileGrid {
  int32_t width, height;
  int32_t tilesAcross;
  int32_t tileCount;
  int32_t tileIndex;
  int32_t recordColumns, recordRows;
  IRect batchRect;
  IRect jobRect;  // relative to batchRect's top-left corner
  int32_t tileSize;
  HostPixelFormat host;
};

// The parameter block of a batch, copied into every job unchanged. For the
// mip kinds it holds the image, the source level and the level rectangle
// (MipJobParams, render/JobKinds.h).
struct JobParams {
  uint8_t bytes[kJobParamBytes];
};

struct BatchEvent;  // an auto-reset event

struct TileJob {
  int32_t kind;
  int32_t status;  // -1 being set up, 0 started, -2 signalling the start failed
  TileGrid grid;
  PluginGlobals* globals;
  BatchEvent* startEvent;
  BatchEvent* doneEvent;
  TiledImage* sourceImage;
  RenderContext* context;  // holds the PixelRecord grid and its host buffer id
  int32_t contextCount;
  JobParams params;
  // Render jobs of the final render: the worker composites the tile into its
  // slot's host-shaped buffer (render/WorkerComposite.h), and has done so.
  uint8_t workerComposite;
  uint8_t workerComposited;
};

// -----------------------------------------------------------------------------
// The cancel flag
// -----------------------------------------------------------------------------
// The one flag a worker reads while its job runs: the calling thread sets it
// when it stops a batch (the user aborted a final render), so that a job in
// a long loop ends early instead of running to its end. The pixels of a
// stopped batch are thrown away, so what such a job leaves does not matter.
// The flag is cleared when a batch begins. Reading it costs one relaxed load.

extern std::atomic<int32_t> gBatchCancel;

inline bool BatchCancelled() { return gBatchCancel.load(std::memory_order_relaxed) != 0; }
