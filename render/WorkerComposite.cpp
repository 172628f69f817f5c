#include "render/WorkerComposite.h"

#include <cstdlib>
#include <cstring>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/HostPixels.h"
#include "imaging/TiledImage.h"
#include "render/CompositeJob.h"
#include "render/HostBuffers.h"
#include "render/JobRunner.h"
#include "settings/ParamBlock.h"
#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/TileJob.h"
#include "water/Trace.h"

namespace {

// ---------------------------------------------------------------------------
// The slots' buffers: per job a slot holds, one tile of host input and one
// of output, in the host's interleaved layout (planes elements per pixel,
// rows of the job's width). A slot's worker writes a pair while its job
// runs; the calling thread reads the output once the job is done, while the
// worker may already run the slot's next job in the other pair. A pair is
// handed out again only to the job after that, which the calling thread
// starts once it has read the output.

struct SlotBuffers {
  uint8_t* input;
  uint8_t* output;
  int64_t bytes;  // of each
};

SlotBuffers gSlotBuffers[kMaxBatchThreads * kSlotJobs];
int32_t gHandedOver = 0;  // tiles of the batch, calling thread only

// Pair `pair` with at least `bytes` each, or false.
bool SlotBuffersFor(int32_t pair, int64_t bytes) {
  SlotBuffers& b = gSlotBuffers[pair];
  if (b.input && b.bytes >= bytes) return true;
  std::free(b.input);
  std::free(b.output);
  b.input = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
  b.output = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
  b.bytes = bytes;
  if (b.input && b.output) return true;
  std::free(b.input);
  std::free(b.output);
  b = SlotBuffers{};
  return false;
}

// ---------------------------------------------------------------------------
// When the worker has what the composite reads.

// The source image holds the host's input pixel for pixel: loaded for this
// run, at the filter rectangle's size, in the working format of the host's
// depth (the loader copies nothing into any other format).
bool SourceMirrorsHost(const TiledImage* image) {
  if (!gParams || !gGlobals || !gParams->sourceLoaded) return false;
  if (image != &gGlobals->sourceImage || !image->tiles) return false;
  const IRect f = GetFilterRect();
  return image->format == HostWorkingFormat() && image->width[0] == f.right - f.left &&
         image->height[0] == f.bottom - f.top;
}

bool WorkerCanComposite(const TileJob& job) {
  const FilterRecord* fr = gFilterRecord;
  if (!fr || !gParams || gParams->renderTarget != kTargetHostImage) return false;
  if (fr->haveMask) return false;  // the mask comes with the host's tile
  // The host delivers the tile at full size from the filter rectangle's
  // corner; the source image's pixel (x, y) is the host's pixel there.
  if (gParams->previewScale > 1 || gParams->panX != 0 || gParams->panY != 0) return false;
  if (!job.context || !job.context->records) return false;
  return SourceMirrorsHost(job.sourceImage);
}

// The elements the writers store per pixel: the colour planes (one for
// gray) and the transparency plane.
bool WritesElement(const HostPixelFormat& f, int32_t e) {
  return e < (f.gray ? 1 : 3) || (f.hasTransparency && e == f.alphaPlane);
}

// ---------------------------------------------------------------------------
// The host's input of a tile, laid out from the source image as the loader
// took it in (the inverse of its copy).

template <typename T>
void LayOutRow(const HostPixelFormat& f, const T* from, T* to, int32_t width) {
  const int32_t step = f.inputPlanes;
  for (int32_t x = 0; x < width; ++x, from += 4, to += step) {
    for (int32_t e = 0; e < step; ++e) to[e] = T(0);
    if (f.gray) {
      to[0] = from[0];
    } else {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
    if (f.hasTransparency) to[f.alphaPlane] = from[3];
  }
}

void LayOutRow8(const HostPixelFormat& f, const uint32_t* from, uint8_t* to, int32_t width) {
  const int32_t step = f.inputPlanes;
  for (int32_t x = 0; x < width; ++x, to += step) {
    const uint32_t w = from[x];
    for (int32_t e = 0; e < step; ++e) to[e] = 0;
    to[0] = uint8_t(w >> 24);
    if (!f.gray) {
      to[1] = uint8_t(w >> 16);
      to[2] = uint8_t(w >> 8);
    }
    if (f.hasTransparency) to[f.alphaPlane] = uint8_t(w);
  }
}

void LayOutInput(const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
  const IRect& r = job.grid.jobRect;
  const TiledImage* image = job.sourceImage;
  const int32_t width = r.right - r.left;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Job tiles are 64 pixels and image tiles 512, both from the same
    // corner: a job's row lies within one image tile, its texels in a row.
    const uint8_t* from = TexelAddress(image, 0, r.left, y);
    uint8_t* to = static_cast<uint8_t*>(f.input) + int64_t(y - r.top) * f.inputRowBytes;
    if (f.is32Bit)
      LayOutRow(f, reinterpret_cast<const float*>(from), reinterpret_cast<float*>(to), width);
    else if (f.is16Bit)
      LayOutRow(f, reinterpret_cast<const uint16_t*>(from), reinterpret_cast<uint16_t*>(to),
                width);
    else
      LayOutRow8(f, reinterpret_cast<const uint32_t*>(from), to, width);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void BeginWorkerCompositeBatch() { gHandedOver = 0; }

int32_t HandedOverTiles() { return gHandedOver; }

void EndWorkerCompositeBatch() {
  for (SlotBuffers& b : gSlotBuffers) {
    std::free(b.input);
    std::free(b.output);
    b = SlotBuffers{};
  }
}

void PrepareWorkerComposite(TileJob& job, int32_t pair) {
  job.workerComposite = 0;
  job.workerComposited = 0;
  if (pair < 0 || pair >= kMaxBatchThreads * kSlotJobs || !WorkerCanComposite(job)) return;

  // The description the composite would take once the host has answered,
  // with the pair's buffers in place of the host's.
  HostPixelFormat& f = job.grid.host;
  FillHostPixelFormat(f, 0, gParams->glue, nullptr, gGlobals);
  const IRect& r = job.grid.jobRect;
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0 || width > kJobTileSize || height > kJobTileSize) return;
  if (f.planes < 1 || f.planes > 4 || (f.hasTransparency && f.alphaPlane >= f.planes)) return;
  const int32_t elem = HostElementBytes(f);
  const int32_t rowBytes = width * f.planes * elem;
  // A whole tile at the host's depth and planes: 12 KB each for 8-bit RGB.
  const int64_t tileBytes = int64_t(kJobTileSize) * kJobTileSize * f.planes * elem;
  if (!SlotBuffersFor(pair, tileBytes)) return;
  f.inputPlanes = f.planes;  // the request covers every plane
  f.input = gSlotBuffers[pair].input;
  f.inputRowBytes = rowBytes;
  f.output = gSlotBuffers[pair].output;
  f.outputRowBytes = rowBytes;
  f.mask = nullptr;
  f.maskRowBytes = 0;
  // The request's rectangle: the tile at the filter rectangle's corner.
  const VPoint corner = GetFloatCoord();
  f.outputRect = {r.top + corner.v, r.left + corner.h, r.bottom + corner.v, r.right + corner.h};
  job.workerComposite = 1;
}

void CompositeOnWorker(TileJob& job) {
  if (!job.workerComposite || !job.context || !job.context->records) return;
  LayOutInput(job);
  // Row by row, as the calling thread composites a tile; a stopped batch
  // hands nothing to the host.
  if (!CompositeRecords(job, BatchCancelled)) return;
  job.workerComposited = 1;
}

bool HandOverTile(TileJob& job) {
  const FilterRecord* fr = gFilterRecord;
  if (!job.workerComposite || !job.workerComposited || !fr) return false;
  // What the worker assumed of the host's answer: an input buffer, no mask.
  if (!fr->inData || (fr->haveMask && fr->maskData)) return false;
  if (fr->planes != job.grid.host.planes) return false;
  ++gHandedOver;
  if (!fr->outData) return true;  // nowhere to write, as for the composite

  const HostPixelFormat& f = job.grid.host;
  const IRect& r = job.grid.jobRect;
  const IRect out = GetOutRect();
  int32_t width = r.right - r.left, height = r.bottom - r.top;
  if (width > out.right - out.left) width = out.right - out.left;
  if (height > out.bottom - out.top) height = out.bottom - out.top;
  if (width <= 0 || height <= 0) return true;

  const int32_t elem = HostElementBytes(f);
  const int32_t step = f.columnStep;
  bool whole = true;  // every element of a pixel is written
  for (int32_t e = 0; e < step; ++e) whole = whole && WritesElement(f, e);
  const uint8_t* from = static_cast<const uint8_t*>(f.output);
  uint8_t* to = static_cast<uint8_t*>(fr->outData);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = from + int64_t(y) * f.outputRowBytes;
    uint8_t* dst = to + int64_t(y) * fr->outRowBytes;
    if (whole) {
      std::memcpy(dst, src, size_t(width) * size_t(step) * size_t(elem));
      continue;
    }
    for (int32_t x = 0; x < width; ++x)
      for (int32_t e = 0; e < step; ++e)
        if (WritesElement(f, e)) {
          const int64_t at = (int64_t(x) * step + e) * elem;
          std::memcpy(dst + at, src + at, size_t(elem));
        }
  }
  return true;
}
