// The pool: the batch runner that cuts a rectangle into 64 x 64 tile jobs and
// runs them on worker threads, the events its slots wait on, the rectangle
// render batches cover, and the progress report of offline renders.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "imaging/IRect.h"
#include "water/TileJob.h"

struct PluginGlobals;  // the working state (host/PluginGlobals.h)

// -----------------------------------------------------------------------------
// Batch events
// -----------------------------------------------------------------------------
// Auto-reset events for the batch slots. A signalled event stays signalled
// until one wait takes it. Events of one group share a lock and a condition,
// so a thread can wait for any of them at once (the done events of a batch).

struct EventGroup {
  std::mutex lock;
  std::condition_variable changed;
};

struct BatchEvent {
  EventGroup* group = nullptr;
  bool signalled = false;
};

void SignalEvent(BatchEvent* event);
void ResetEvent(BatchEvent* event);
// Waits (no time-out) until the event is signalled and takes the signal.
void WaitEvent(BatchEvent* event);
// Waits until any of the events, which must share one group, is signalled;
// takes that signal and answers the event's index.
int WaitAnyEvent(BatchEvent* const* events, int count);
// The same, giving up after `milliseconds`: answers -1 when none was
// signalled by then.
int WaitAnyEventFor(BatchEvent* const* events, int count, int32_t milliseconds);

// -----------------------------------------------------------------------------
// The tile grid
// -----------------------------------------------------------------------------

// The template of the current batch, copied into every job.
extern TileGrid gTileGrid;

// Fills gTileGrid for 64-pixel tiles over a rectangle (tileIndex 0).
void SetupTileGrid(const IRect& rect);
// Computes jobRect (and the record-grid size) from tileIndex.
void TileRect(TileGrid& grid);

// -----------------------------------------------------------------------------
// The working rectangle
// -----------------------------------------------------------------------------
// The rectangle that render jobs cover and that host requests are built
// from. Prepare sets it to the filter rectangle; the render drivers point it
// at their target for the length of one render and put it back afterwards.

extern IRect gWorkingRect;

// Recomputes workingWidth, workingHeight and workingBounds from gWorkingRect.
void UpdateWorkingSize(PluginGlobals& g);

// -----------------------------------------------------------------------------
// Offline progress
// -----------------------------------------------------------------------------
// Progress of an offline render (render target 2), shown by whoever renders
// offline (the PSD writer's progress window). Called on the calling thread.

using OfflineProgressHook = void (*)(int32_t permille);

// Installs the hook (null removes it).
void SetOfflineProgressHook(OfflineProgressHook hook);
// Passes 0..1000 to the hook, when there is one.
void ReportOfflineProgress(int32_t permille);

// -----------------------------------------------------------------------------
// The batch runner
// -----------------------------------------------------------------------------
// The batch runner: cuts a rectangle into 64 x 64 tiles and runs one job per
// tile on a slot's worker thread, at most as many slots as there are
// processors (at least 1, at most 100, at most the number of tiles). A
// slot's worker is started with the first job that needs it and lives for
// the module, taking each next job, of this batch and the later ones,
// through the slot's start event (a thread start per tile cost as much as a
// small job, and one per slot and batch still showed in small batches). A
// slot holds the job its worker runs and, but for the batch's last two
// rounds, the next one, started while the first runs, so that the worker
// goes on without waiting for the calling thread. The calling thread starts the jobs,
// hands finished ones to the host, polls the host's abort callback (after
// every job, and every 100 ms while a final render waits) and reports
// progress; workers never call the host. A stopped batch tells its running
// jobs through gBatchCancel (water/TileJob.h).

constexpr int32_t kMaxBatchThreads = 100;
constexpr int32_t kSlotJobs = 2;  // jobs a slot holds at once: the running one and the next
constexpr int32_t kWorkerStackBytes = 200000;

// The counters of the current (or last) batch. Read and written by the
// calling thread only.
struct BatchCounters {
  int32_t totalJobs;
  int32_t startedJobs;
  int32_t doneJobs;
  int32_t running;      // flag: the batch is waiting for jobs
  int32_t stopped;      // flag: the user aborted
  int32_t threadCount;  // slots (threads at once) of the batch
  int64_t lastProgressTime;  // whole seconds
};
extern BatchCounters gBatch;

// Runs one batch and returns when it is complete or stopped. The batch
// rectangle is params' rectangle for the mip kinds and gWorkingRect
// otherwise; params (may be null: all zero) is copied into every job.
void RunJobs(int32_t kind, const JobParams* params);

// Creates and launches the job for tile `index` on slot `slot`.
void StartJob(int32_t index, int32_t kind, const JobParams& params, BatchEvent* startEvent,
              BatchEvent* doneEvent, int32_t slot);
// The body of a slot's worker thread: waits for its job's start, works,
// signals done, and again for the slot's next job until the pool ends.
void WorkerMain(int32_t slot);
// The completion step of a finished job, on the calling thread.
void OnJobDone(TileJob* job, int32_t slot);

// Caps the processor count the pool uses (0 restores the system's count).
void SetBatchProcessorLimit(int32_t processors);
// The processor count the next batch sizes itself by.
int32_t BatchProcessorCount();

// -----------------------------------------------------------------------------
// Pool work outside batches
// -----------------------------------------------------------------------------
// Work of the calling thread that splits into independent parts (copying
// the host's tile into the source image) runs on the pool's parked workers
// too. No job, counter, host call or progress report is involved.

using PoolTask = void (*)(int32_t part, void* argument);

// Runs task(part, argument) for every part 0 .. parts - 1, spread over the
// calling thread and up to BatchProcessorCount() - 1 workers, and returns
// when every part is done. Called on the calling thread outside a batch;
// the parts must not depend on each other.
void RunOnPoolThreads(int32_t parts, PoolTask task, void* argument);

// The pool's live worker threads.
int32_t PoolThreads();
// Ends every worker (they start again with the next batch that needs them).
// Called when the module unloads; outside a batch only.
void EndPoolThreads();
