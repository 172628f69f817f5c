// Imaging core figures: mip building of a 12-megapixel image through the
// thread pool, 5 x 5 sampling throughput on the fast (one tile) and the edge
// path, trilinear sampling one level at a time, in pairs and in batches, and
// the speed-up of a CPU-bound batch from one thread to all.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/MipBuild.h"
#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"
#include "render/JobKinds.h"
#include "render/JobRunner.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;  // 12 megapixels

// One random Rgba8 image shared by all benchmarks.
TiledImage* SharedImage() {
  static TiledImage* image = [] {
    TiledImage* im = CreateTiledImage(nullptr, kWidth, kHeight, Rgba8);
    std::mt19937 rng(1);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) WriteTexelWord(x, y, im, 0, uint32_t(rng()));
    BuildMipLevels(im, BuildLevelOnPool);
    return im;
  }();
  return image;
}

void BM_BuildMipLevels12MP(benchmark::State& state) {
  TiledImage* image = SharedImage();
  SetBatchProcessorLimit(0);
  for (auto _ : state) {
    BuildMipLevels(image, BuildLevelOnPool);
    benchmark::DoNotOptimize(image->tiles[image->lastTile[image->maxLevel]].pixels);
  }
  state.counters["threads"] = double(BatchProcessorCount());
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BuildMipLevels12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sample positions as a renderer visits them: short runs along rows of a
// 64 x 64 patch, inside single tiles (fast path), or across tile seams and
// along the image border (edge path).
std::vector<std::pair<float, float>> Positions(bool fast) {
  std::mt19937 rng(fast ? 2 : 3);
  std::vector<std::pair<float, float>> points;
  while (points.size() < 4096) {
    float x0, y0;
    float dx = 0.93f;
    if (fast) {
      x0 = 512.0f * float(rng() % 7) + 8.0f + float(rng() % 400);
      y0 = 512.0f * float(rng() % 5) + 8.0f + float(rng() % 400);
    } else {  // every tap window touches a seam or the border
      x0 = rng() % 2 ? 512.0f * float(1 + rng() % 6) - 2.5f : -2.0f;
      y0 = float(rng() % (kHeight - 64));
      dx = 0.07f;
    }
    for (int i = 0; i < 64; ++i) points.push_back({x0 + dx * float(i), y0 + 0.11f * float(i)});
  }
  return points;
}

void SampleThroughput(benchmark::State& state, bool fast) {
  const TiledImage* image = SharedImage();
  const auto points = Positions(fast);
  float sum = 0;
  for (auto _ : state) {
    for (const auto& [x, y] : points) {
      float out[4];
      SampleLevel(image, 0, x, y, out);
      sum += out[0];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
void BM_SampleFastPath(benchmark::State& state) { SampleThroughput(state, true); }
void BM_SampleEdgePath(benchmark::State& state) { SampleThroughput(state, false); }
BENCHMARK(BM_SampleFastPath);
BENCHMARK(BM_SampleEdgePath);

// Trilinear sampling between levels 1 and 2 at the same positions: two
// SampleLevel calls mixed (the one-level sampler), SampleMipNormalised (the
// pair sampler) and SampleMipNormalisedBatch eight points at a time (pairs of
// points in AVX-512 quarters where the processor has them).
void BM_SampleTwoLevelsOneByOne(benchmark::State& state) {
  const TiledImage* image = SharedImage();
  const auto points = Positions(true);
  float sum = 0;
  for (auto _ : state) {
    for (const auto& [x, y] : points) {
      const float u = x / float(kWidth), v = y / float(kHeight);
      float a[4], b[4];
      SampleLevel(image, 1, u * image->scaleU[1] - 0.5f, v * image->scaleV[1] - 0.5f, a);
      SampleLevel(image, 2, u * image->scaleU[2] - 0.5f, v * image->scaleV[2] - 0.5f, b);
      sum += (a[0] + (b[0] - a[0]) * 0.4f) * image->invFullScale;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_SampleTwoLevelsOneByOne);

void BM_SampleMipPair(benchmark::State& state) {
  const TiledImage* image = SharedImage();
  const auto points = Positions(true);
  float sum = 0;
  for (auto _ : state) {
    for (const auto& [x, y] : points) {
      float out[4];
      SampleMipNormalised(image, 1, 0.4f, x / float(kWidth), y / float(kHeight), out);
      sum += out[0];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_SampleMipPair);

void BM_SampleMipBatch(benchmark::State& state) {
  const TiledImage* image = SharedImage();
  const auto points = Positions(true);
  constexpr int32_t kBatch = 8;
  const int32_t level[kBatch] = {1, 1, 1, 1, 1, 1, 1, 1};
  const float fraction[kBatch] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f};
  float sum = 0;
  for (auto _ : state) {
    for (size_t i = 0; i + kBatch <= points.size(); i += kBatch) {
      float u[kBatch], v[kBatch], out[kBatch][4];
      for (int32_t j = 0; j < kBatch; ++j) {
        u[j] = points[i + j].first / float(kWidth);
        v[j] = points[i + j].second / float(kHeight);
      }
      SampleMipNormalisedBatch(image, kBatch, level, fraction, u, v, out);
      for (int32_t j = 0; j < kBatch; ++j) sum += out[j][0];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_SampleMipBatch);

// A CPU-bound batch: level 1 (2000 x 1500, 32 x 24 tiles) of the 12 MP image,
// run with the given number of threads (0: all processors).
void BM_MipBatchThreads(benchmark::State& state) {
  TiledImage* image = SharedImage();
  SetBatchProcessorLimit(int32_t(state.range(0)));
  JobParams params = {};
  const MipJobParams mip = {image, 0, {0, 0, image->height[1], image->width[1]}};
  std::memcpy(params.bytes, &mip, sizeof mip);
  for (auto _ : state) RunJobs(kJobMipLevel, &params);
  state.counters["threads"] = double(gBatch.threadCount);
  state.SetItemsProcessed(state.iterations() * int64_t(image->width[1]) * image->height[1]);
  SetBatchProcessorLimit(0);
}
BENCHMARK(BM_MipBatchThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The pool's own cost: 768 jobs whose rectangles lie outside the level, so
// each job starts a thread and does nothing.
void BM_EmptyBatch(benchmark::State& state) {
  TiledImage* image = SharedImage();
  SetBatchProcessorLimit(int32_t(state.range(0)));
  JobParams params = {};
  const MipJobParams mip = {image, image->maxLevel - 1, {0, 0, 64 * 24, 64 * 32}};
  std::memcpy(params.bytes, &mip, sizeof mip);
  for (auto _ : state) RunJobs(kJobMipLevel, &params);
  state.SetItemsProcessed(state.iterations() * 768);
  SetBatchProcessorLimit(0);
}
BENCHMARK(BM_EmptyBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
