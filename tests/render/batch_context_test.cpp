// Render jobs of one batch start from a context derived once for the batch:
// each must equal what the job would have derived for itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/Noise.h"
#include "imaging/TiledImage.h"
#include "render/JobKinds.h"
#include "settings/ParamBlock.h"
#include "water/PixelLoop.h"
#include "water/Scene.h"
#include "water/TileJob.h"

namespace {

class BatchContextTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetParamBlock(params_);
    params_.renderTarget = kTargetHostImage;
    globals_ = std::make_unique<PluginGlobals>();
    block_ = std::make_unique<WorkingBlock>();
    globals_->workingBlock = block_.get();
    PrepareNoise(block_->noise, params_.randomSeed);
    wide_ = CreateTiledImage(nullptr, 150, 90, Rgba8);
    tall_ = CreateTiledImage(nullptr, 70, 130, Rgba8);
    keptParams_ = gParams;
    keptGlobals_ = gGlobals;
    gParams = &params_;
    gGlobals = globals_.get();
  }
  void TearDown() override {
    gParams = keptParams_;
    gGlobals = keptGlobals_;
    DestroyTiledImage(wide_);
    DestroyTiledImage(tall_);
  }

  static void MakeJob(TileJob& job, TiledImage* image, int32_t columns, int32_t rows) {
    std::memset(&job, 0, sizeof job);
    job.kind = kJobRender;
    job.grid.recordColumns = columns;
    job.grid.recordRows = rows;
    job.globals = gGlobals;
    job.sourceImage = image;
    job.contextCount = 1;
  }

  // The job's context against one the job derives on its own, byte for byte
  // apart from the record grid each job owns.
  static void ExpectFreshlyDerived(TileJob& job) {
    ASSERT_NE(job.context, nullptr);
    ASSERT_NE(job.context->records, nullptr);
    EXPECT_EQ(job.context->job, &job);
    RenderContext* own = job.context;
    RenderContext fresh{};
    fresh.records = own->records;
    fresh.recordBuffer = own->recordBuffer;
    job.context = &fresh;
    PrepareRenderContext(job);
    job.context = own;
    EXPECT_EQ(std::memcmp(own, &fresh, sizeof fresh), 0);
  }

  ParamBlock params_;
  std::unique_ptr<PluginGlobals> globals_;
  std::unique_ptr<WorkingBlock> block_;
  TiledImage* wide_ = nullptr;
  TiledImage* tall_ = nullptr;
  ParamBlock* keptParams_ = nullptr;
  PluginGlobals* keptGlobals_ = nullptr;
};

TEST_F(BatchContextTest, JobsOfABatchGetTheSceneTheyWouldDerive) {
  params_.spin = 17;
  params_.wavinessFloat = 70;
  BeginRenderBatch();
  TileJob a, b, c;
  MakeJob(a, wide_, 66, 66);
  MakeJob(b, wide_, 24, 30);
  MakeJob(c, tall_, 8, 66);  // another image in the same batch gets its own size
  BeginRenderJob(a);
  BeginRenderJob(c);
  BeginRenderJob(b);
  EXPECT_NE(a.context->records, b.context->records);
  EXPECT_EQ(b.context->width, 150.0f);
  EXPECT_EQ(c.context->width, 70.0f);
  ExpectFreshlyDerived(a);
  ExpectFreshlyDerived(b);
  ExpectFreshlyDerived(c);
  EndRenderJob(a);
  EndRenderJob(b);
  EndRenderJob(c);
  EndRenderBatch();

  // The next batch runs with other settings: nothing of the last one stays.
  params_.wavinessFloat = 20;
  params_.waterStyle = 1;
  params_.horizonFloat = 30;
  BeginRenderBatch();
  MakeJob(a, wide_, 66, 66);
  BeginRenderJob(a);
  EXPECT_EQ(a.context->renderStyle, 1);
  ExpectFreshlyDerived(a);
  EndRenderJob(a);
  EndRenderBatch();

  // Outside a batch each job derives its own scene.
  params_.spin = -40;
  MakeJob(a, tall_, 10, 10);
  BeginRenderJob(a);
  ExpectFreshlyDerived(a);
  EndRenderJob(a);
}

// Host buffers that come back full of 0xAB, like memory a host reuses.
struct DirtyBuffers {
  static OSErr Allocate(int32 size, BufferID* id) {
    void* p = std::malloc(size_t(size));
    std::memset(p, 0xAB, size_t(size));
    *id = static_cast<BufferID>(p);
    return 0;
  }
  static Ptr Lock(BufferID id, Boolean) { return reinterpret_cast<Ptr>(id); }
  static void Unlock(BufferID) {}
  static void Free(BufferID id) { std::free(id); }
  static int32 Space() { return 1 << 30; }
};

// A render job's grid from the host is not cleared on the calling thread;
// a job with nothing to trace leaves it cleared, so that it composites as
// transparent records rather than as what the host's memory held.
TEST_F(BatchContextTest, AJobWithNothingToTraceLeavesAClearedHostGrid) {
  FilterRecord record{};
  BufferProcs procs{};
  procs.bufferProcsVersion = kCurrentBufferProcsVersion;
  procs.numBufferProcs = 6;
  procs.allocateProc = DirtyBuffers::Allocate;
  procs.lockProc = DirtyBuffers::Lock;
  procs.unlockProc = DirtyBuffers::Unlock;
  procs.freeProc = DirtyBuffers::Free;
  procs.spaceProc = DirtyBuffers::Space;
  record.bufferProcs = &procs;
  FilterRecord* kept = gFilterRecord;
  gFilterRecord = &record;
  TileJob job;
  MakeJob(job, nullptr, 10, 12);  // no image to reflect
  BeginRenderJob(job);
  ASSERT_NE(job.context, nullptr);
  ASSERT_NE(job.context->records, nullptr);
  EXPECT_NE(job.context->recordBuffer, nullptr);  // the host's buffer
  RunRenderJob(job);
  const auto* bytes = reinterpret_cast<const uint8_t*>(job.context->records);
  int nonzero = 0;
  for (int i = 0; i < 10 * 12 * 240; ++i) nonzero += bytes[i] != 0;
  EXPECT_EQ(nonzero, 0);
  EndRenderJob(job);
  gFilterRecord = kept;
}

}  // namespace
