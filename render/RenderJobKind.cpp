#include "render/RenderJobKind.h"

#include "host/HostServices.h"
#include "host/PluginMain.h"
#include "imaging/CompositeJob.h"
#include "render/PixelRecordGrid.h"
#include "settings/ParamBlock.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/RenderJob.h"

void BeginRenderJob(TileJob& job) {
  RenderContext* context = CreateRenderContext();
  job.context = context;
  if (context) {
    const int64_t bytes =
        int64_t(job.grid.recordColumns) * job.grid.recordRows * kPixelRecordBytes;
    BufferID id = nullptr;
    context->records = static_cast<PixelRecord*>(AllocatePixelRecords(bytes, &id));
    context->recordBuffer = id;
    PrepareRenderContext(job);
  }
}

void RunRenderJob(TileJob& job) {
  // A job without its context or record grid is started and released, but
  // has nothing to work on.
  if (job.context && job.context->records) RenderJobWork(job);
}

void FinishRenderJob(TileJob& job) {
  if (!gParams || gParams->renderTarget != 2) {
    RequestHostRect(job.grid.jobRect);
    const OSErr answer = AdvanceHostState();
    SetResult(answer);
    if (answer != 0) return;  // the host's buffers are not this tile's
  }
  if (job.context && job.context->records) CompositeJob(job);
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
