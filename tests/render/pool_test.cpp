#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/MipBuild.h"
#include "imaging/TiledImage.h"
#include "imaging/image_test_support.h"
#include "render/JobKinds.h"
#include "render/JobRunner.h"
#include "settings/ParamBlock.h"
#include "support/tiled_image_ptr.h"

namespace {

using testsupport::TiledImagePtr;

// What the test host saw during a batch.
struct HostLog {
  static inline int abortCalls = 0;
  static inline bool abortAnswer = false;
  static inline std::vector<std::pair<int32_t, int32_t>> progress;
  static inline std::vector<int32_t> offline;
  static Boolean Abort() {
    ++abortCalls;
    return abortAnswer ? 1 : 0;
  }
  static void Progress(int32_t done, int32_t total) { progress.push_back({done, total}); }
  static void Offline(int32_t permille) { offline.push_back(permille); }
};

// Points the process-wide values at records of the test's own: a final
// render (target 0) whose host answers the abort and progress callbacks.
class PoolTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&record_, 0, sizeof record_);
    ResetParamBlock(params_);
    params_.renderTarget = kTargetHostImage;
    params_.progressPasses = 1;
    params_.progressPass = -1;
    globals_ = std::make_unique<PluginGlobals>();
    record_.abortProc = HostLog::Abort;
    record_.progressProc = HostLog::Progress;
    gFilterRecord = &record_;
    gParams = &params_;
    gGlobals = globals_.get();
    gResult = &result_;
    result_ = 0;
    HostLog::abortCalls = 0;
    HostLog::abortAnswer = false;
    HostLog::progress.clear();
    HostLog::offline.clear();
    SetBatchProcessorLimit(0);
  }
  void TearDown() override {
    SetBatchProcessorLimit(0);
    SetOfflineProgressHook(nullptr);
    gFilterRecord = nullptr;
    gParams = nullptr;
    gGlobals = nullptr;
    gResult = nullptr;
  }

  // The threads of this process.
  static int ProcessThreads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  }

  // The same after threads were joined: a joined thread stays listed for a
  // moment while the kernel finishes its exit. Waits (two seconds at most)
  // until the count is `expected`, or with no expectation until it has
  // stayed the same for 50 ms, and answers the last count.
  static int ProcessThreadsAfterJoins(int expected = -1) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
    int n = ProcessThreads();
    Clock::time_point steadySince = Clock::now();
    while (Clock::now() < end) {
      if (expected >= 0 ? n == expected
                        : Clock::now() - steadySince >= std::chrono::milliseconds(50))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int now = ProcessThreads();
      if (now != n) steadySince = Clock::now();
      n = now;
    }
    return n;
  }

  // A mip batch of the integer kind over `rect`, building level 1 of image.
  static void RunMipBatch(TiledImage* image, IRect rect) {
    JobParams params = {};
    const MipJobParams mip = {image, 0, rect};
    std::memcpy(params.bytes, &mip, sizeof mip);
    RunJobs(kJobMipLevel, &params);
  }

  static TiledImagePtr RandomImage(int32_t w, int32_t h, uint32_t seed) {
    TiledImagePtr image(CreateTiledImage(nullptr, w, h, Rgba8));
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) WriteTexelWord(x, y, image.get(), 0, uint32_t(rng()));
    return image;
  }

  FilterRecord record_;
  ParamBlock params_;
  std::unique_ptr<PluginGlobals> globals_;
  int16_t result_ = 0;
};

TEST_F(PoolTest, TileGridCutsRowsOf64PixelTiles) {
  SetupTileGrid({10, 20, 80, 120});  // 100 x 70
  EXPECT_EQ(gTileGrid.width, 100);
  EXPECT_EQ(gTileGrid.height, 70);
  EXPECT_EQ(gTileGrid.tilesAcross, 2);
  EXPECT_EQ(gTileGrid.tileCount, 4);
  const IRect want[4] = {{0, 0, 64, 64}, {0, 64, 64, 100}, {64, 0, 70, 64}, {64, 64, 70, 100}};
  for (int i = 0; i < 4; ++i) {
    TileGrid g = gTileGrid;
    g.tileIndex = i;
    TileRect(g);
    EXPECT_EQ(g.jobRect.top, want[i].top) << i;
    EXPECT_EQ(g.jobRect.left, want[i].left) << i;
    EXPECT_EQ(g.jobRect.bottom, want[i].bottom) << i;
    EXPECT_EQ(g.jobRect.right, want[i].right) << i;
    EXPECT_EQ(g.recordColumns, want[i].right - want[i].left + 2) << i;
    EXPECT_EQ(g.recordRows, want[i].bottom - want[i].top + 2) << i;
  }
  // Empty and inverted rectangles have no tiles, and their batch starts nothing.
  SetupTileGrid({0, 0, -200, -200});
  EXPECT_EQ(gTileGrid.tileCount, 0);
  TiledImagePtr image = RandomImage(8, 8, 1);
  RunMipBatch(image.get(), {5, 5, 5, 90});
  EXPECT_EQ(gBatch.totalJobs, 0);
  EXPECT_EQ(gBatch.threadCount, 0);
}

TEST_F(PoolTest, ThreadsFollowProcessorsAndTiles) {
  TiledImagePtr image = RandomImage(400, 140, 2);
  SetBatchProcessorLimit(8);
  RunMipBatch(image.get(), {0, 0, 64, 192});  // 3 tiles
  EXPECT_EQ(gBatch.totalJobs, 3);
  EXPECT_EQ(gBatch.threadCount, 3);
  EXPECT_EQ(gBatch.doneJobs, 3);

  // Workers outlive their batch, parked for the next one: a batch starts
  // only the slots no earlier batch started, and ending the pool leaves no
  // thread behind (counted after a first batch, so that a sanitizer's own
  // thread is not taken for one).
  EndPoolThreads();
  const int threadsBefore = ProcessThreadsAfterJoins();
  EXPECT_EQ(PoolThreads(), 0);
  RunMipBatch(image.get(), {0, 0, 64, 192});
  EXPECT_EQ(PoolThreads(), 3);
  EXPECT_EQ(ProcessThreads(), threadsBefore + 3);
  SetBatchProcessorLimit(4);
  for (int batch = 0; batch < 2; ++batch) {
    RunMipBatch(image.get(), {0, 0, 64 * 20, 64 * 25});  // 500 tiles, mostly clipped away
    EXPECT_EQ(gBatch.totalJobs, 500);
    EXPECT_EQ(gBatch.threadCount, 4);
    EXPECT_EQ(gBatch.startedJobs, 500);
    EXPECT_EQ(gBatch.doneJobs, 500);
    EXPECT_EQ(gBatch.running, 0);
    EXPECT_EQ(PoolThreads(), 4);
    EXPECT_EQ(ProcessThreads(), threadsBefore + 4);
  }
  EndPoolThreads();
  EXPECT_EQ(PoolThreads(), 0);
  EXPECT_EQ(ProcessThreadsAfterJoins(threadsBefore), threadsBefore);
  // The pool starts again with the next batch that needs it.
  RunMipBatch(image.get(), {0, 0, 64, 128});
  EXPECT_EQ(gBatch.doneJobs, 2);
  EXPECT_EQ(PoolThreads(), 2);

  SetBatchProcessorLimit(0);
  EXPECT_GE(BatchProcessorCount(), 1);
  EXPECT_LE(BatchProcessorCount(), 100);
}

TEST_F(PoolTest, OneThreadAndManyThreadsBuildIdenticalMipLevels) {
  TiledImagePtr single = RandomImage(700, 300, 3);
  TiledImagePtr many(CreateTiledImage(nullptr, 700, 300, Rgba8));
  CopyTiles(single.get(), many.get());
  SetBatchProcessorLimit(1);
  BuildMipLevels(single.get(), BuildLevelOnPool);
  EXPECT_EQ(gBatch.threadCount, 1);
  SetBatchProcessorLimit(16);
  BuildMipLevels(many.get(), BuildLevelOnPool);
  EXPECT_EQ(single->mipState, 2);
  EXPECT_EQ(many->mipState, 2);
  for (int32_t k = 1; k <= single->maxLevel; ++k)
    for (int32_t y = 0; y < single->height[k]; ++y)
      for (int32_t x = 0; x < single->width[k]; ++x)
        ASSERT_EQ(ReadTexelWord(x, y, single.get(), k), ReadTexelWord(x, y, many.get(), k))
            << "level " << k << " at " << x << ", " << y;
  // Level 1 (350 x 150) took 6 x 3 tiles.
  TiledImagePtr check = RandomImage(4, 4, 9);
  RunMipBatch(check.get(), {0, 0, 150, 350});
  EXPECT_EQ(gBatch.totalJobs, 18);
}

// Callers without the pool build each level in one call; the pool's loop
// cuts it into tiles over its workers. Both must leave the same bytes, for
// both builders and for integer and float formats, over sizes that leave
// part tiles at the level edges.
TEST_F(PoolTest, OneCallAndThePoolBuildTheSameLevels) {
  struct Case {
    PixelFormat format;
    int32_t mipFilter;
    int32_t width, height;
  };
  const Case cases[] = {
      {Rgba8, 0, 700, 300}, {Rgba8, 1, 513, 190}, {Rgba16, 0, 300, 517}, {RgbaFloat, 1, 450, 260}};
  SetBatchProcessorLimit(4);
  for (const Case& c : cases) {
    TiledImagePtr pooled(CreateTiledImage(nullptr, c.width, c.height, c.format));
    TiledImagePtr oneCall(CreateTiledImage(nullptr, c.width, c.height, c.format));
    ASSERT_TRUE(pooled && oneCall);
    pooled->mipFilter = oneCall->mipFilter = c.mipFilter;
    imagetest::FillRandom(pooled.get(), uint32_t(c.width));
    CopyTiles(pooled.get(), oneCall.get());
    BuildMipLevels(pooled.get(), BuildLevelOnPool);
    BuildMipLevels(oneCall.get());
    EXPECT_EQ(oneCall->mipState, 2);
    EXPECT_TRUE(imagetest::SamePixels(pooled.get(), oneCall.get()))
        << "format " << c.format << ", mip filter " << c.mipFilter;
  }
}

TEST_F(PoolTest, AbortStopsNewJobsAndTheNextBatchRunsToCompletion) {
  // Level 1 of 1024 x 512: 16 x 8 tiles, more than two slots hold at once.
  constexpr int32_t kW = 1024, kH = 512, kAcross = 16, kTiles = 128;
  const IRect level = {0, 0, kH, kW};
  TiledImagePtr image = RandomImage(2 * kW, 2 * kH, 4);
  SetBatchProcessorLimit(2);
  HostLog::abortAnswer = true;
  // Level 1 as it is before the batch, to see which tiles a job wrote.
  const auto levelOne = [&] {
    std::vector<uint32_t> texels;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) texels.push_back(ReadTexelWord(x, y, image.get(), 1));
    return texels;
  };
  const std::vector<uint32_t> before = levelOne();
  RunMipBatch(image.get(), level);
  EXPECT_EQ(result_, -128);
  EXPECT_EQ(gBatch.stopped, 1);
  // The abort is seen when the first job is done: the two slots' first
  // jobs and the next one each holds were started, nothing after them.
  EXPECT_GE(gBatch.startedJobs, 2);
  EXPECT_LE(gBatch.startedJobs, 2 * kSlotJobs);
  EXPECT_EQ(gBatch.doneJobs, gBatch.startedJobs);  // every started job is released
  EXPECT_EQ(gBatch.running, 0);
  const std::vector<uint32_t> after = levelOne();
  int32_t changedTiles = 0;
  for (int32_t tile = 0; tile < kTiles; ++tile) {
    bool changed = false;
    for (int32_t y = 64 * (tile / kAcross); y < 64 * (tile / kAcross + 1); ++y)
      for (int32_t x = 64 * (tile % kAcross); x < 64 * (tile % kAcross + 1); ++x)
        changed = changed || before[size_t(y) * kW + size_t(x)] != after[size_t(y) * kW + size_t(x)];
    if (changed) ++changedTiles;
    if (tile >= gBatch.startedJobs) {
      EXPECT_FALSE(changed) << "tile " << tile << " was never started";
    }
  }
  // The job whose end saw the abort built its tile (a job its slot had not
  // begun by then does no work).
  EXPECT_GE(changedTiles, 1);

  // A later batch (here a mip build for the preview) starts with stopped clear.
  params_.renderTarget = kTargetPreview;
  const int abortsBefore = HostLog::abortCalls;
  RunMipBatch(image.get(), level);
  EXPECT_EQ(gBatch.stopped, 0);
  EXPECT_EQ(gBatch.doneJobs, kTiles);
  EXPECT_EQ(HostLog::abortCalls, abortsBefore);  // only final renders poll the host

  // A final render whose result already is -128 stops as well.
  params_.renderTarget = kTargetHostImage;
  HostLog::abortAnswer = false;
  RunMipBatch(image.get(), level);
  EXPECT_EQ(gBatch.stopped, 1);
  EXPECT_LT(gBatch.doneJobs, kTiles);
  EXPECT_EQ(gBatch.doneJobs, gBatch.startedJobs);
}

// Work split into parts outside a batch (the host image's copy) runs every
// part exactly once, on the calling thread and the parked workers, for any
// number of parts against the processors; no host callback is called.
TEST_F(PoolTest, PoolWorkRunsEveryPartOnceOnTheCallerAndTheWorkers) {
  struct Parts {
    std::vector<int> runs;
    std::vector<pthread_t> thread;
  };
  auto task = [](int32_t part, void* argument) {
    Parts& p = *static_cast<Parts*>(argument);
    ++p.runs[size_t(part)];
    p.thread[size_t(part)] = pthread_self();
  };
  const struct {
    int32_t processors, parts;
  } cases[] = {{1, 5}, {4, 1}, {4, 3}, {4, 64}, {16, 7}};
  for (const auto& c : cases) {
    SetBatchProcessorLimit(c.processors);
    Parts parts{std::vector<int>(size_t(c.parts), 0), std::vector<pthread_t>(size_t(c.parts))};
    RunOnPoolThreads(c.parts, task, &parts);
    int threads = 0;
    for (int32_t i = 0; i < c.parts; ++i) {
      EXPECT_EQ(parts.runs[size_t(i)], 1) << c.processors << " processors, part " << i;
      bool seen = false;
      for (int32_t j = 0; j < i; ++j) seen = seen || pthread_equal(parts.thread[size_t(j)], parts.thread[size_t(i)]);
      threads += seen ? 0 : 1;
    }
    // Part 0 is the caller's; with helpers at hand the others spread out.
    EXPECT_TRUE(pthread_equal(parts.thread[0], pthread_self()));
    EXPECT_EQ(threads, std::min(c.processors, c.parts)) << c.processors << " processors";
  }
  EXPECT_EQ(HostLog::abortCalls, 0);
  EXPECT_TRUE(HostLog::progress.empty());
  RunOnPoolThreads(0, task, nullptr);  // nothing to do
}

// The calling thread's timed wait, with which a final render polls the
// host's abort while its jobs run: no signal gives -1 and takes nothing, a
// signal is taken by the first wait that sees it.
TEST(BatchEvents, ATimedWaitAnswersTheSignalledEventOrNone) {
  EventGroup group;
  BatchEvent a{&group, false}, b{&group, false};
  BatchEvent* both[] = {&a, &b};
  EXPECT_EQ(WaitAnyEventFor(both, 2, 1), -1);
  EXPECT_EQ(WaitAnyEventFor(both, 2, 0), -1);
  SignalEvent(&b);
  EXPECT_EQ(WaitAnyEventFor(both, 2, 0), 1);
  EXPECT_FALSE(b.signalled);
  EXPECT_EQ(WaitAnyEventFor(both, 2, 1), -1);
  EXPECT_EQ(WaitAnyEventFor(both, 0, 1), -1);
}

TEST_F(PoolTest, ProgressOfTheSecondPassStartsAboveHalf) {
  TiledImagePtr image = RandomImage(300, 300, 5);
  params_.progressPasses = 2;
  params_.progressPass = 2;
  RunMipBatch(image.get(), {0, 0, 150, 150});
  ASSERT_FALSE(HostLog::progress.empty());
  EXPECT_GT(HostLog::progress.front().first, 500);
  EXPECT_LE(HostLog::progress.back().first, 1001);
  EXPECT_EQ(HostLog::progress.front().second, 1000);

  // No progress outside a progress pass; offline renders report to the hook.
  HostLog::progress.clear();
  params_.progressPass = -1;
  RunMipBatch(image.get(), {0, 0, 150, 150});
  EXPECT_TRUE(HostLog::progress.empty());

  SetOfflineProgressHook(HostLog::Offline);
  params_.renderTarget = kTargetOfflineImage;
  params_.progressPasses = 1;
  params_.progressPass = 1;
  RunMipBatch(image.get(), {0, 0, 150, 150});
  EXPECT_TRUE(HostLog::progress.empty());
  ASSERT_FALSE(HostLog::offline.empty());
  EXPECT_GT(HostLog::offline.front(), 0);
  EXPECT_LE(HostLog::offline.back(), 1000);
}

// A host buffer suite that hands out heap blocks and records the calls.
struct TestBuffers {
  static inline int allocated = 0, locked = 0, unlocked = 0, freed = 0;
  static OSErr Allocate(int32 size, BufferID* id) {
    ++allocated;
    void* p = std::malloc(size_t(size));
    std::memset(p, 0xAB, size_t(size));
    *id = static_cast<BufferID>(p);
    return 0;
  }
  static Ptr Lock(BufferID id, Boolean) {
    ++locked;
    return reinterpret_cast<Ptr>(id);
  }
  static void Unlock(BufferID) { ++unlocked; }
  static void Free(BufferID id) {
    ++freed;
    std::free(id);
  }
  static int32 Space() { return 1 << 30; }
};

TEST_F(PoolTest, RecordGridsComeFromTheHostOrTheHeap) {
  const int64_t bytes = 66 * 66 * 240;
  BufferID id = reinterpret_cast<BufferID>(1);
  void* heap = AllocatePixelRecords(bytes, &id);  // no buffer suite: heap
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(heap)[bytes - 1], 0);
  ReleasePixelRecords(heap, id);

  BufferProcs procs = {};
  procs.bufferProcsVersion = kCurrentBufferProcsVersion;
  procs.numBufferProcs = 6;
  procs.allocateProc = TestBuffers::Allocate;
  procs.lockProc = TestBuffers::Lock;
  procs.unlockProc = TestBuffers::Unlock;
  procs.freeProc = TestBuffers::Free;
  procs.spaceProc = TestBuffers::Space;
  record_.bufferProcs = &procs;
  void* hosted = AllocatePixelRecords(bytes, &id);
  ASSERT_NE(hosted, nullptr);
  EXPECT_NE(id, nullptr);
  EXPECT_EQ(TestBuffers::locked, 1);
  EXPECT_EQ(static_cast<uint8_t*>(hosted)[bytes / 2], 0);  // zeroed like heap grids
  ReleasePixelRecords(hosted, id);
  EXPECT_EQ(TestBuffers::unlocked, 1);
  EXPECT_EQ(TestBuffers::freed, 1);
  record_.bufferProcs = nullptr;
}

TEST(BatchEvents, AutoResetAndWaitForAny) {
  EventGroup group;
  BatchEvent a{&group, false}, b{&group, false}, c{&group, false};
  BatchEvent* events[3] = {&a, &b, &c};
  SignalEvent(&c);
  EXPECT_EQ(WaitAnyEvent(events, 3), 2);
  EXPECT_FALSE(c.signalled);  // taken by the wait
  SignalEvent(&b);
  ResetEvent(&b);
  SignalEvent(&a);
  EXPECT_EQ(WaitAnyEvent(events, 3), 0);
  EXPECT_FALSE(b.signalled);
}

}  // namespace
