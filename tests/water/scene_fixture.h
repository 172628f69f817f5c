// A small scene for the water tests: default settings, the real noise
// tables, a source image record of the given size and one job over it.
#pragma once

#include <cstring>
#include <vector>

#include "imaging/Noise.h"
#include "imaging/NoiseTables.h"
#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"
#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/TileJob.h"

struct SceneFixture {
  ParamBlock params{};
  NoiseTables noise{};
  TiledImage image{};
  TileJob job{};
  RenderContext ctx{};
  std::vector<PixelRecord> records;

  explicit SceneFixture(int width = 64, int height = 48) {
    ResetParamBlock(params);
    image.width[0] = width;
    image.height[0] = height;
    image.aspect[0] = float(height) / float(width);
    image.aspect[1] = float(width) / float(height);
    image.aspect[2] = float(0.5 / width);
    image.aspect[3] = float(0.5 / height);
    image.addressMode = 3;
    job.kind = kJobRender;
    job.sourceImage = &image;
    job.context = &ctx;
    job.contextCount = 1;
    SetJobRect(0, 0, height, width);
  }

  void SetJobRect(int top, int left, int bottom, int right) {
    job.grid.jobRect = {top, left, bottom, right};
    job.grid.recordColumns = right - left + 2;
    job.grid.recordRows = bottom - top + 2;
    records.assign(size_t(job.grid.recordColumns) * job.grid.recordRows, PixelRecord{});
  }

  // Derives a fresh context from the current settings.
  RenderContext& Derive() {
    PrepareNoise(noise, params.randomSeed);
    ctx = RenderContext{};
    ctx.sourceImage = &image;
    ctx.job = &job;
    ctx.records = records.data();
    SetContextImageSize(ctx, float(image.width[0]), float(image.height[0]));
    DeriveScene(params, noise, ctx);
    return ctx;
  }
};
