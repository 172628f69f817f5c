// The unit of parallel work: one 64 x 64 tile of a batch rectangle.
#pragma once

#include <cstdint>

#include "host/PluginGlobals.h"
#include "imaging/HostPixels.h"
#include "imaging/TiledImage.h"
#include "water/PixelRecord.h"

struct RenderContext;

constexpr int32_t kJobTileSize = 64;
constexpr int32_t kJobParamBytes = 96;
constexpr int32_t kMaxBatchThreads = 100;
constexpr int32_t kWorkerStackBytes = 200000;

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
// mip kinds it holds the image, the source level and the level rectangle.
struct JobParams {
  uint8_t bytes[kJobParamBytes];
};
struct MipJobParams {  // the layout of JobParams for the mip kinds
  TiledImage* image;   // bytes 0..7
  int32_t sourceLevel; // bytes 8..11
  IRect rect;          // bytes 12..27
};
static_assert(sizeof(MipJobParams) <= kJobParamBytes);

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

// The template of the current batch, copied into every job.
extern TileGrid gTileGrid;

// Fills gTileGrid for 64-pixel tiles over a rectangle (tileIndex 0).
void SetupTileGrid(const IRect& rect);
// Computes jobRect (and the record-grid size) from tileIndex.
void TileRect(TileGrid& grid);
