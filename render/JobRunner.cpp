#include "render/JobRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "render/JobKinds.h"
#include "render/WorkerComposite.h"
#include "settings/ParamBlock.h"
#include "water/TileJob.h"

// -----------------------------------------------------------------------------
// Batch events
// -----------------------------------------------------------------------------

void SignalEvent(BatchEvent* event) {
  std::lock_guard<std::mutex> hold(event->group->lock);
  event->signalled = true;
  // Notified under the lock: the waiter may free the group as soon as it has
  // taken the signal.
  event->group->changed.notify_all();
}

void ResetEvent(BatchEvent* event) {
  std::lock_guard<std::mutex> hold(event->group->lock);
  event->signalled = false;
}

void WaitEvent(BatchEvent* event) {
  std::unique_lock<std::mutex> hold(event->group->lock);
  event->group->changed.wait(hold, [event] { return event->signalled; });
  event->signalled = false;
}

namespace {

// The index of the first signalled event, or -1.
int FirstSignalled(BatchEvent* const* events, int count) {
  for (int i = 0; i < count; ++i)
    if (events[i]->signalled) return i;
  return -1;
}

}  // namespace

int WaitAnyEvent(BatchEvent* const* events, int count) {
  if (count <= 0) return -1;
  EventGroup* group = events[0]->group;
  std::unique_lock<std::mutex> hold(group->lock);
  int fired = -1;
  group->changed.wait(hold, [&] { return (fired = FirstSignalled(events, count)) >= 0; });
  events[fired]->signalled = false;
  return fired;
}

int WaitAnyEventFor(BatchEvent* const* events, int count, int32_t milliseconds) {
  if (count <= 0) return -1;
  EventGroup* group = events[0]->group;
  std::unique_lock<std::mutex> hold(group->lock);
  int fired = -1;
  group->changed.wait_for(hold, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                          [&] { return (fired = FirstSignalled(events, count)) >= 0; });
  if (fired >= 0) events[fired]->signalled = false;
  return fired;
}

// -----------------------------------------------------------------------------
// The tile grid
// -----------------------------------------------------------------------------

TileGrid gTileGrid = {};

void SetupTileGrid(const IRect& rect) {
  TileGrid& g = gTileGrid;
  g.tileSize = kJobTileSize;
  g.width = rect.right - rect.left;
  g.height = rect.bottom - rect.top;
  g.batchRect = rect;
  if (g.width < 0) g.width = 0;
  if (g.height < 0) g.height = 0;
  g.tilesAcross = (g.width + kJobTileSize - 1) / kJobTileSize;
  g.tileCount = g.tilesAcross * ((g.height + kJobTileSize - 1) / kJobTileSize);
  g.tileIndex = 0;
}

void TileRect(TileGrid& g) {
  const int32_t across = g.tilesAcross > 0 ? g.tilesAcross : 1;
  const int32_t row = g.tileIndex / across;
  const int32_t column = g.tileIndex - row * across;
  const int32_t lastColumn = (g.width + kJobTileSize - 1) / kJobTileSize - 1;
  const int32_t lastRow = (g.height + kJobTileSize - 1) / kJobTileSize - 1;
  const int32_t w = column == lastColumn ? g.width - kJobTileSize * lastColumn : kJobTileSize;
  const int32_t h = row == lastRow ? g.height - kJobTileSize * lastRow : kJobTileSize;
  g.jobRect = {kJobTileSize * row, kJobTileSize * column, kJobTileSize * row + h,
               kJobTileSize * column + w};
  g.recordColumns = w + 2;
  g.recordRows = h + 2;
}

// -----------------------------------------------------------------------------
// The working rectangle
// -----------------------------------------------------------------------------

IRect gWorkingRect = {0, 0, 0, 0};

void UpdateWorkingSize(PluginGlobals& g) {
  g.workingWidth = gWorkingRect.right - gWorkingRect.left;
  g.workingHeight = gWorkingRect.bottom - gWorkingRect.top;
  g.workingBounds[0] = 0;
  g.workingBounds[1] = g.workingHeight - 1;
  g.workingBounds[2] = 0;
  g.workingBounds[3] = g.workingWidth - 1;
}

// -----------------------------------------------------------------------------
// Offline progress
// -----------------------------------------------------------------------------

namespace {
OfflineProgressHook gOfflineProgressHook = nullptr;
}

void SetOfflineProgressHook(OfflineProgressHook hook) { gOfflineProgressHook = hook; }

void ReportOfflineProgress(int32_t permille) {
  if (gOfflineProgressHook) gOfflineProgressHook(permille);
}

// -----------------------------------------------------------------------------
// The batch runner
// -----------------------------------------------------------------------------

BatchCounters gBatch = {};
std::atomic<int32_t> gBatchCancel{0};

namespace {

// A slot of the pool: its worker thread, its events and what it runs next.
// The threads live from the first batch that needs them to the module's
// unload (or EndPoolThreads), parked on their start events between
// batches: a thread start cost about 25 us of the calling thread per slot
// and batch, which a small batch (a preview on two cores, a mip level)
// could not hide.
struct BatchSlot {
  BatchEvent startEvent;
  BatchEvent doneEvent;
  TileJob* job;
  int32_t kind;       // the batch's kind and block, kept for the slot's next job
  JobParams params;
  // A share of pool work (RunOnPoolThreads) in place of a job, or null.
  PoolTask task;
  void* taskArgument;
  int32_t firstPart, partStep, partCount;
  pthread_t thread;
  bool threadLive;  // the slot's worker thread runs (it lives for the module)
  bool quit;        // set with the last start signal: the worker ends
};

BatchSlot gSlots[kMaxBatchThreads];
EventGroup gStartGroups[kMaxBatchThreads];
EventGroup gDoneGroup;
int32_t gProcessorLimit = 0;

// While a final render waits for its jobs, the host's abort callback is also
// polled this often, so that an abort is seen while a long job still runs
// (not only when one finishes).
constexpr int32_t kAbortPollMilliseconds = 100;

int64_t NowSeconds() { return int64_t(std::time(nullptr)); }

int32_t RenderTarget() { return gParams ? gParams->renderTarget : kTargetPreview; }

bool IsMipKind(int32_t kind) { return kind == kJobMipLevel || kind == kJobMipSmooth; }

// The slot's events belong to it for the module's life: its worker may be
// waiting on the start event at any time between batches, so they are set up
// once and never replaced.
void SetUpSlotEvents(int32_t slot) {
  BatchSlot& s = gSlots[slot];
  if (s.startEvent.group) return;
  s.startEvent.group = &gStartGroups[slot];
  s.doneEvent.group = &gDoneGroup;
}

// The slot's share of pool work: parts firstPart, firstPart + partStep, ...
void RunSlotTask(BatchSlot& s) {
  for (int32_t part = s.firstPart; part < s.partCount; part += s.partStep)
    s.task(part, s.taskArgument);
}

// One turn of the slot: waits for the start signal, runs the job (or the
// share of pool work), signals done. Answers false when the signal asked the
// worker to end instead.
bool RunSlotJob(int32_t slot) {
  BatchSlot& s = gSlots[slot];
  WaitEvent(&s.startEvent);
  // The start signal orders these reads after the calling thread's writes.
  if (s.quit) return false;
  if (s.task) {
    RunSlotTask(s);
    SignalEvent(&s.doneEvent);
    return true;
  }
  TileJob* job = s.job;
  if (IsMipKind(job->kind))
    RunMipJob(*job);
  else
    RunRenderJob(*job);
  SignalEvent(job->doneEvent);
  return true;
}

// A worker thread runs its slot's jobs one after another as the calling
// thread hands them over through the slot's start event, batch after batch.
void* WorkerThread(void* slot) {
  WorkerMain(int32_t(reinterpret_cast<intptr_t>(slot)));
  return nullptr;
}

// Starts the slot's worker with a 200000-byte stack if the slot has none
// yet; answers whether it runs.
bool EnsureWorker(int32_t slot) {
  BatchSlot& s = gSlots[slot];
  if (s.threadLive) return true;
  SetUpSlotEvents(slot);
  s.quit = false;
  pthread_attr_t attr;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_setstacksize(&attr, kWorkerStackBytes);
    started = pthread_create(&s.thread, &attr, WorkerThread,
                             reinterpret_cast<void*>(intptr_t(slot))) == 0;
    pthread_attr_destroy(&attr);
  }
  s.threadLive = started;
  return started;
}

// Hands the slot's job (already signalled to start) to its worker. Without
// a thread the job runs on the calling thread, so the batch still
// completes; the next job of the slot tries to start a thread again.
void LaunchWorker(int32_t slot) {
  if (!EnsureWorker(slot)) RunSlotJob(slot);
}

// Tells an idle slot's worker to end and waits for it.
void EndWorker(int32_t slot) {
  BatchSlot& s = gSlots[slot];
  if (!s.threadLive) return;
  s.job = nullptr;
  s.task = nullptr;
  s.quit = true;
  SignalEvent(&s.startEvent);
  pthread_join(s.thread, nullptr);
  s.threadLive = false;
  s.quit = false;
}

// The workers end with the module: its code must not run on once it is
// unloaded (and a process that exits joins them here, parked as they are).
struct PoolThreadsAtUnload {
  ~PoolThreadsAtUnload() { EndPoolThreads(); }
};
PoolThreadsAtUnload gPoolThreadsAtUnload;

// Stops the batch: no new job starts or reaches the host, and the running
// jobs are told to end early.
void StopBatch() {
  gBatch.stopped = 1;
  gBatchCancel.store(1, std::memory_order_relaxed);
}

// A final render's abort poll: the host's answer, or a result that already
// says the run was cancelled.
void PollAbort() {
  if (RenderTarget() != kTargetHostImage) return;
  if (HostAbort()) {
    SetResult(userCanceledErr);
    StopBatch();
  }
  if (GetResult() == userCanceledErr) StopBatch();
}

void ReportProgress() {
  if (!gParams || gParams->progressPass < 1) return;
  const int64_t now = NowSeconds();
  if (now - gBatch.lastProgressTime < 1) return;
  gBatch.lastProgressTime = now;
  const int32_t passes = gParams->progressPasses > 0 ? gParams->progressPasses : 1;
  const float f = float((gParams->progressPass - 1) * gBatch.totalJobs + gBatch.doneJobs) /
                  float(passes * gBatch.totalJobs);
  const int32_t permille = int32_t(std::floor(1000.0f * f));
  // One more than the share done, so the host's bar moves at once; never past the whole, which the
  // last report of a pass (all jobs done) would otherwise reach as 1001 of 1000.
  if (gParams->renderTarget == kTargetHostImage)
    HostProgress(std::min(1 + permille, 1000), 1000);
  else if (gParams->renderTarget == kTargetOfflineImage)
    ReportOfflineProgress(permille);
}

}  // namespace

void SetBatchProcessorLimit(int32_t processors) { gProcessorLimit = processors > 0 ? processors : 0; }

int32_t BatchProcessorCount() {
  if (gProcessorLimit > 0) return gProcessorLimit;
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int32_t(n < kMaxBatchThreads ? n : kMaxBatchThreads) : 1;
}

void StartJob(int32_t index, int32_t kind, const JobParams& params, BatchEvent* startEvent,
              BatchEvent* doneEvent, int32_t slot) {
  auto* job = static_cast<TileJob*>(std::calloc(1, sizeof(TileJob)));
  ++gBatch.startedJobs;
  gSlots[slot].job = job;
  gSlots[slot].kind = kind;
  gSlots[slot].params = params;
  if (!job) {
    // Nothing to run: hand the slot straight back as finished.
    ResetEvent(doneEvent);
    SignalEvent(doneEvent);
    return;
  }
  job->grid = gTileGrid;
  job->grid.tileIndex = index;
  TileRect(job->grid);
  job->kind = kind;
  job->globals = gGlobals;
  job->sourceImage = nullptr;
  if (gGlobals) {
    WorkingBlock* block = gGlobals->workingBlock;
    // An offline batch composites into renderOutput: its jobs read renderSource.
    job->sourceImage = RenderTarget() == kTargetOfflineImage && block && block->renderSource
                           ? block->renderSource
                           : &gGlobals->sourceImage;
  }
  job->contextCount = 1;
  job->params = params;
  if (!IsMipKind(kind)) {
    BeginRenderJob(*job);
    AttachSlotTraceMemo(*job, slot);
    PrepareWorkerComposite(*job, slot);
  }

  job->startEvent = startEvent;
  job->doneEvent = doneEvent;
  job->status = -1;
  ResetEvent(doneEvent);
  job->status = 0;
  SignalEvent(startEvent);
  LaunchWorker(slot);
}

void WorkerMain(int32_t slot) {
  while (RunSlotJob(slot)) {
  }
}

void OnJobDone(TileJob* job, int32_t slot) {
  const int32_t kind = job ? job->kind : gSlots[slot].kind;
  const JobParams params = job ? job->params : gSlots[slot].params;

  PollAbort();
  if (job) {
    if (!IsMipKind(kind)) {
      if (!gBatch.stopped) FinishRenderJob(*job);
      EndRenderJob(*job);
    }
    std::free(job);
  }
  gSlots[slot].job = nullptr;

  if (gBatch.startedJobs < gBatch.totalJobs && !gBatch.stopped)
    StartJob(gBatch.startedJobs, kind, params, &gSlots[slot].startEvent, &gSlots[slot].doneEvent,
             slot);

  ++gBatch.doneJobs;
  if (gBatch.doneJobs >= gBatch.totalJobs || (gBatch.stopped && gBatch.doneJobs >= gBatch.startedJobs))
    gBatch.running = 0;
  ReportProgress();
}

void RunJobs(int32_t kind, const JobParams* params) {
  JobParams block = {};
  if (params) block = *params;
  gBatch.doneJobs = 0;
  gBatch.startedJobs = 0;
  gBatch.stopped = 0;
  gBatchCancel.store(0, std::memory_order_relaxed);
  gBatch.lastProgressTime = NowSeconds() - 1;

  IRect rect = gWorkingRect;
  if (IsMipKind(kind)) {
    MipJobParams mip;
    std::memcpy(&mip, block.bytes, sizeof mip);
    rect = mip.rect;
  }
  gTileGrid.tileSize = kJobTileSize;
  SetupTileGrid(rect);
  gBatch.totalJobs = gTileGrid.tileCount;

  int32_t threads = BatchProcessorCount();
  if (threads < 1) threads = 1;
  if (threads > gBatch.totalJobs) threads = gBatch.totalJobs;
  if (threads > kMaxBatchThreads) threads = kMaxBatchThreads;
  gBatch.threadCount = threads;
  if (threads <= 0) return;

  BatchEvent* done[kMaxBatchThreads];
  for (int32_t i = 0; i < threads; ++i) {
    SetUpSlotEvents(i);
    // Every job of the last batch has signalled and been taken, so no
    // worker touches its done event now.
    ResetEvent(&gSlots[i].doneEvent);
    gSlots[i].job = nullptr;
    gSlots[i].task = nullptr;
    done[i] = &gSlots[i].doneEvent;
  }
  const bool renderKind = !IsMipKind(kind);
  if (renderKind) BeginRenderBatch();
  for (int32_t i = 0; i < threads; ++i)
    StartJob(i, kind, block, &gSlots[i].startEvent, &gSlots[i].doneEvent, i);

  gBatch.running = 1;
  const bool finalRender = RenderTarget() == kTargetHostImage;
  while (gBatch.running) {
    int32_t slot;
    if (finalRender) {
      slot = WaitAnyEventFor(done, threads, kAbortPollMilliseconds);
      if (slot < 0) {
        if (!gBatch.stopped) PollAbort();
        continue;
      }
    } else {
      slot = WaitAnyEvent(done, threads);
    }
    OnJobDone(gSlots[slot].job, slot);
  }
  gBatchCancel.store(0, std::memory_order_relaxed);
  if (renderKind) EndRenderBatch();
}

// -----------------------------------------------------------------------------
// Pool work outside batches
// -----------------------------------------------------------------------------

int32_t PoolThreads() {
  int32_t n = 0;
  for (const BatchSlot& s : gSlots) n += s.threadLive ? 1 : 0;
  return n;
}

void EndPoolThreads() {
  for (int32_t i = 0; i < kMaxBatchThreads; ++i) EndWorker(i);
}

void RunOnPoolThreads(int32_t parts, PoolTask task, void* argument) {
  if (parts <= 0 || !task) return;
  int32_t helpers = BatchProcessorCount() - 1;
  if (helpers > parts - 1) helpers = parts - 1;
  if (helpers > kMaxBatchThreads) helpers = kMaxBatchThreads;
  // The calling thread takes share 0 and every slot whose worker could not
  // be started; the others go to the workers.
  bool helped[kMaxBatchThreads] = {};
  const int32_t shares = helpers + 1;
  for (int32_t i = 0; i < helpers; ++i) {
    if (!EnsureWorker(i)) continue;
    BatchSlot& s = gSlots[i];
    ResetEvent(&s.doneEvent);
    s.task = task;
    s.taskArgument = argument;
    s.firstPart = i + 1;
    s.partStep = shares;
    s.partCount = parts;
    helped[i] = true;
    SignalEvent(&s.startEvent);
  }
  for (int32_t part = 0; part < parts; part += shares) task(part, argument);
  for (int32_t i = 0; i < helpers; ++i)
    if (!helped[i])
      for (int32_t part = i + 1; part < parts; part += shares) task(part, argument);
  for (int32_t i = 0; i < helpers; ++i) {
    if (!helped[i]) continue;
    WaitEvent(&gSlots[i].doneEvent);
    gSlots[i].task = nullptr;
  }
}
