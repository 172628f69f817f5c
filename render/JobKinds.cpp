#include "render/JobKinds.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/MipBuild.h"
#include "render/CompositeJob.h"
#include "render/JobRunner.h"
#include "render/WorkerComposite.h"
#include "settings/ParamBlock.h"
#include "water/PixelLoop.h"
#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/Trace.h"

// -----------------------------------------------------------------------------
// PixelRecord grid memory
// -----------------------------------------------------------------------------

void* AllocatePixelRecords(int64_t bytes, BufferID* id, bool zeroHostMemory) {
  *id = nullptr;
  if (bytes <= 0) return nullptr;
  if (bytes <= INT32_MAX) {
    BufferID buffer = nullptr;
    if (AllocateHostBuffer(int32_t(bytes), &buffer) == 0 && buffer) {
      if (void* p = LockHostBuffer(buffer, true)) {
        if (zeroHostMemory) std::memset(p, 0, size_t(bytes));
        *id = buffer;
        return p;
      }
      FreeHostBuffer(buffer);
    }
  }
  return std::calloc(1, size_t(bytes));
}

void ReleasePixelRecords(void* records, BufferID id) {
  if (records || id) ReleaseBuffer(records, id);
}

// -----------------------------------------------------------------------------
// The render kind
// -----------------------------------------------------------------------------

namespace {

// The context every job of the current render batch starts from. The scene
// depends only on the settings, the noise tables and the reflected image,
// none of which change during a batch, so it is derived once, on the calling
// thread for the batch's first job, and copied into the later ones.
struct BatchContext {
  bool inBatch;  // between BeginRenderBatch and EndRenderBatch
  bool ready;    // `context` holds the batch's derived scene
  TiledImage* sourceImage;
  PluginGlobals* globals;
  RenderContext context;
};
BatchContext gBatchContext = {};

}  // namespace

void BeginRenderBatch() {
  gBatchContext.inBatch = true;
  gBatchContext.ready = false;
  BeginWorkerCompositeBatch();
}

void EndRenderBatch() {
  gBatchContext.inBatch = false;
  gBatchContext.ready = false;
  EndWorkerCompositeBatch();
}

void BeginRenderJob(TileJob& job) {
  RenderContext* context = CreateRenderContext();
  job.context = context;
  if (context) {
    const int64_t bytes =
        int64_t(job.grid.recordColumns) * job.grid.recordRows * kPixelRecordBytes;
    BufferID id = nullptr;
    // The worker traces every record before anything reads the grid (or
    // clears it when it has nothing to trace), so a host buffer is not
    // cleared here on the calling thread.
    context->records = static_cast<PixelRecord*>(AllocatePixelRecords(bytes, &id, false));
    context->recordBuffer = id;
    BatchContext& batch = gBatchContext;
    if (!batch.inBatch) {
      PrepareRenderContext(job);
      return;
    }
    if (batch.ready && (batch.sourceImage != job.sourceImage || batch.globals != job.globals))
      batch.ready = false;  // a job reading another image derives its own scene
    if (!batch.ready) {
      batch.sourceImage = job.sourceImage;
      batch.globals = job.globals;
      batch.context = RenderContext{};
      batch.ready = DeriveBatchContext(batch.context, job.sourceImage,
                                       job.globals ? job.globals : gGlobals);
    }
    if (batch.ready)
      BindBatchContext(job, batch.context);
    else
      PrepareRenderContext(job);
  }
}

void RunRenderJob(TileJob& job) {
  // A job without its context or record grid is started and released, but
  // has nothing to work on.
  RenderContext* context = job.context;
  if (!context || !context->records) return;
  if (!job.sourceImage) {
    // Nothing to trace: the tile composites as transparent records.
    const int64_t bytes =
        int64_t(job.grid.recordColumns) * job.grid.recordRows * kPixelRecordBytes;
    std::memset(static_cast<void*>(context->records), 0, size_t(bytes));
    return;
  }
  RenderJobWork(job);
  if (job.workerComposite) CompositeOnWorker(job);
}

void FinishRenderJob(TileJob& job) {
  if (!gParams || gParams->renderTarget != kTargetOfflineImage) {
    RequestHostRect(job.grid.jobRect);
    const OSErr answer = AdvanceHostState();
    SetResult(answer);
    if (answer != noErr) return;  // the host's buffers are not this tile's
  }
  if (!job.context || !job.context->records) return;
  // A tile the worker composited already only moves into the host's buffer.
  if (job.workerComposite && HandOverTile(job)) return;
  CompositeJob(job);
}

namespace {

// A slot runs one job at a time and its worker uses the tables only while
// the job shades, so one pair per slot serves every job of every batch.
struct SlotTraceMemo {
  RecentTraces* recent;
  KeptSamples* kept;
};
SlotTraceMemo gSlotTraceMemo[kMaxBatchThreads];

}  // namespace

void AttachSlotTraceMemo(TileJob& job, int32_t slot) {
  if (!job.context || !gParams || slot < 0 || slot >= kMaxBatchThreads) return;
  if (gParams->renderTarget == kTargetPreview || gParams->waterStyle != 2) return;
  SlotTraceMemo& m = gSlotTraceMemo[slot];
  if (!m.recent) m.recent = new (std::nothrow) RecentTraces;
  if (!m.kept) m.kept = new (std::nothrow) KeptSamples;
  job.context->recentTraces = m.recent;
  job.context->keptSamples = m.kept;
}

void EndRenderJob(TileJob& job) {
  if (RenderContext* context = job.context) {
    ReleasePixelRecords(context->records, context->recordBuffer);
    context->records = nullptr;
    context->recordBuffer = nullptr;
    DestroyRenderContext(context);
    job.context = nullptr;
  }
}

// -----------------------------------------------------------------------------
// The mip kinds
// -----------------------------------------------------------------------------

void BuildLevelOnPool(TiledImage* image, int32_t sourceLevel, const IRect& levelRect) {
  const int32_t kind = image->mipFilter > 0 ? kJobMipSmooth : kJobMipLevel;
  JobParams params = {};
  const MipJobParams mip = {image, sourceLevel, levelRect};
  std::memcpy(params.bytes, &mip, sizeof mip);
  RunJobs(kind, &params);
}

void RunMipJob(TileJob& job) {
  MipJobParams mip;
  std::memcpy(&mip, job.params.bytes, sizeof mip);
  TiledImage* image = mip.image;
  const int32_t destination = mip.sourceLevel + 1;
  if (!image || destination > image->maxLevel) return;
  const IRect& batch = job.grid.batchRect;
  const IRect& tile = job.grid.jobRect;
  const IRect rect = {tile.top + batch.top, tile.left + batch.left, tile.bottom + batch.top,
                      tile.right + batch.left};
  if (job.kind == kJobMipSmooth)
    BuildMipLevelSmooth(image, mip.sourceLevel, rect, destination);
  else
    BuildMipLevel(image, mip.sourceLevel, rect, destination);
}
