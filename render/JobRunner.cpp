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

// A slot of the pool: its worker thread, its events and the jobs it holds.
// The threads live from the first batch that needs them to the module's
// unload (or EndPoolThreads), parked on their start events between
// batches: a thread start cost about 25 us of the calling thread per slot
// and batch, which a small batch (a preview on two cores, a mip level)
// could not hide.
//
// A slot holds up to kSlotJobs jobs: the one its worker runs and the next,
// which the calling thread prepares while the first runs. A worker that
// finishes a job takes the next at once, instead of waiting for the calling
// thread to wake, finish the tile with the host and start another (about
// 0.17 ms a job, an eighth of a flat-style job). The slot's jobs run and
// finish in the order they were handed over; the counters say how far each
// side got.
struct BatchSlot {
  BatchEvent startEvent;
  BatchEvent doneEvent;
  TileJob* jobs[kSlotJobs];  // by handing order, modulo kSlotJobs
  int32_t handed;     // jobs handed to the slot this batch (start group's lock)
  int32_t taken;      // of those, taken by the worker (start group's lock)
  int32_t finished;   // of those, done (done group's lock)
  int32_t collected;  // of those, through OnJobDone (calling thread)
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

// The slot's next job handed over and not yet taken, or false when the
// worker has taken every one. The start signal is cleared once the last is
// taken, so that it does not wake the worker again for a job it already ran.
bool TakeJob(BatchSlot& s, TileJob*& job) {
  std::lock_guard<std::mutex> hold(s.startEvent.group->lock);
  if (s.taken >= s.handed) return false;
  job = s.jobs[s.taken % kSlotJobs];
  ++s.taken;
  if (s.taken == s.handed) s.startEvent.signalled = false;
  return true;
}

// Counts the slot's oldest running job as done and signals the done event,
// in one hold of the lock: whoever sees the count has seen the signal too,
// so no signal of a finished batch arrives late in the next.
void SignalJobDone(BatchSlot& s) {
  std::lock_guard<std::mutex> hold(s.doneEvent.group->lock);
  ++s.finished;
  s.doneEvent.signalled = true;
  s.doneEvent.group->changed.notify_all();
}

// The jobs of the slot done so far, read by the calling thread.
int32_t FinishedJobs(const BatchSlot& s) {
  std::lock_guard<std::mutex> hold(s.doneEvent.group->lock);
  return s.finished;
}

// Runs a job the slot's worker took (an empty job has nothing to run). A job
// taken after the batch was stopped does no work: it was handed over before
// the stop, but had not started.
void RunTakenJob(BatchSlot& s, TileJob* job, int32_t slot) {
  if (job && !gBatchCancel.load(std::memory_order_relaxed)) {
    if (IsMipKind(job->kind)) {
      RunMipJob(*job);
    } else {
      AttachSlotTraceMemo(*job, slot);
      RunRenderJob(*job);
    }
  }
  SignalJobDone(s);
}

// The slot's jobs handed over so far, one after the other.
void RunHandedJobs(int32_t slot) {
  BatchSlot& s = gSlots[slot];
  TileJob* job = nullptr;
  while (TakeJob(s, job)) RunTakenJob(s, job, slot);
}

// One turn of the slot: waits for the start signal, then runs the jobs
// handed over (or the share of pool work) and signals each done. Answers
// false when the signal asked the worker to end instead.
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
  RunHandedJobs(slot);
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
  if (EnsureWorker(slot)) return;
  ResetEvent(&gSlots[slot].startEvent);
  RunHandedJobs(slot);
}

// Puts the job in the slot's queue and signals its start.
void HandJob(BatchSlot& s, TileJob* job) {
  std::lock_guard<std::mutex> hold(s.startEvent.group->lock);
  s.jobs[s.handed % kSlotJobs] = job;
  ++s.handed;
  s.startEvent.signalled = true;
  s.startEvent.group->changed.notify_all();
}

// Empties the slot's queue and counters for a new batch. Every job of the
// last batch was taken, finished and collected, and the worker is parked.
void ResetSlotJobs(BatchSlot& s) {
  {
    std::lock_guard<std::mutex> hold(s.startEvent.group->lock);
    s.handed = s.taken = 0;
    for (TileJob*& job : s.jobs) job = nullptr;
  }
  std::lock_guard<std::mutex> hold(s.doneEvent.group->lock);
  s.finished = 0;
  s.doneEvent.signalled = false;
  s.collected = 0;
}

// How many jobs the slot should hold: the next one prepared while the first
// runs, except over the batch's last two rounds of jobs, which go to
// whichever slot is free first, as without a queue: a job queued behind a
// long one would wait while other slots sat idle at the end.
int32_t WantedSlotJobs() {
  const int32_t rounds = (gBatch.totalJobs - gBatch.startedJobs) / std::max(gBatch.threadCount, 1);
  return std::clamp(rounds, 1, kSlotJobs);
}

// Starts jobs on the slot until it holds as many as it should.
void FillSlot(int32_t slot) {
  BatchSlot& s = gSlots[slot];
  while (gBatch.startedJobs < gBatch.totalJobs && !gBatch.stopped &&
         s.handed - s.collected < WantedSlotJobs())
    StartJob(gBatch.startedJobs, s.kind, s.params, &s.startEvent, &s.doneEvent, slot);
}

// Runs OnJobDone for every job of the slot that finished, oldest first.
void CollectFinishedJobs(int32_t slot) {
  BatchSlot& s = gSlots[slot];
  const int32_t finished = FinishedJobs(s);
  while (s.collected < finished) {
    TileJob* job = s.jobs[s.collected % kSlotJobs];
    ++s.collected;
    OnJobDone(job, slot);
  }
}

// Tells an idle slot's worker to end and waits for it.
void EndWorker(int32_t slot) {
  BatchSlot& s = gSlots[slot];
  if (!s.threadLive) return;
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
  BatchSlot& s = gSlots[slot];
  auto* job = static_cast<TileJob*>(std::calloc(1, sizeof(TileJob)));
  ++gBatch.startedJobs;
  s.kind = kind;
  s.params = params;
  if (!job) {
    // Nothing to run: the worker hands it straight back as finished, in its
    // turn after the slot's running job.
    HandJob(s, nullptr);
    LaunchWorker(slot);
    return;
  }
  job->status = -1;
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
    // The composite buffers of the job's place in the slot's queue: the
    // tile before it may still wait for the host in the other pair.
    PrepareWorkerComposite(*job, slot * kSlotJobs + s.handed % kSlotJobs);
  }

  job->startEvent = startEvent;
  job->doneEvent = doneEvent;
  job->status = 0;
  HandJob(s, job);
  LaunchWorker(slot);
}

void WorkerMain(int32_t slot) {
  while (RunSlotJob(slot)) {
  }
}

void OnJobDone(TileJob* job, int32_t slot) {
  const int32_t kind = job ? job->kind : gSlots[slot].kind;

  PollAbort();
  if (job) {
    if (!IsMipKind(kind)) {
      if (!gBatch.stopped) FinishRenderJob(*job);
      EndRenderJob(*job);
    }
    std::free(job);
  }
  // The slot's next jobs, of the batch's kind and block kept in the slot.
  FillSlot(slot);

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
    ResetSlotJobs(gSlots[i]);
    gSlots[i].task = nullptr;
    done[i] = &gSlots[i].doneEvent;
  }
  const bool renderKind = !IsMipKind(kind);
  if (renderKind) BeginRenderBatch();
  for (int32_t i = 0; i < threads; ++i)
    StartJob(i, kind, block, &gSlots[i].startEvent, &gSlots[i].doneEvent, i);
  // Then each slot's next job, while the first ones run.
  for (int32_t i = 0; i < threads; ++i) FillSlot(i);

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
    CollectFinishedJobs(slot);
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
