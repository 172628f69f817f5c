#include "water/RenderJob.h"

#include <algorithm>
#include <new>

#include "host/PluginGlobals.h"
#include "render/TileJob.h"
#include "settings/ParamBlock.h"
#include "water/DeriveScene.h"
#include "water/RenderContext.h"
#include "water/ShadeJob.h"
#include "water/TraceJobGrid.h"

RenderContext* CreateRenderContext() { return new (std::nothrow) RenderContext{}; }

void DestroyRenderContext(RenderContext* ctx) { delete ctx; }

bool DeriveBatchContext(RenderContext& ctx, TiledImage* sourceImage, PluginGlobals* g) {
  if (!gParams) return false;
  ctx.sourceImage = sourceImage;

  // The size of the image being reflected: the main source image (the filter
  // rectangle), or for an offline render the picture at the offline image's
  // size that its jobs read.
  float width = 0, height = 0;
  if (sourceImage) {
    width = float(sourceImage->width[0]);
    height = float(sourceImage->height[0]);
  } else if (g) {
    width = float(g->offlineRect.right - g->offlineRect.left);
    height = float(g->offlineRect.bottom - g->offlineRect.top);
  }
  SetContextImageSize(ctx, std::max(width, 1.0f), std::max(height, 1.0f));

  ctx.fixedLod = 0;
  ctx.useFixedLod = 0;
  ctx.sampleBlur = 0;
  ctx.sampleHit = 0;
  std::fill(ctx.sampleFootprint, ctx.sampleFootprint + 4, 0.0f);
  ctx.quality = 20;
  ctx.flatStyle = 0;

  // The main image reflects with address mode 2 as well; written only when
  // it differs, so that later jobs do not write while workers read it.
  if (g && g->sourceImage.addressMode != 2) g->sourceImage.addressMode = 2;

  static const NoiseTables kNoNoise{};
  const NoiseTables& noise = g && g->workingBlock ? g->workingBlock->noise : kNoNoise;
  DeriveScene(*gParams, noise, ctx);
  return true;
}

void PrepareRenderContext(TileJob& job) {
  RenderContext* ctx = job.context;
  if (!ctx || !gParams) return;
  ctx->job = &job;
  DeriveBatchContext(*ctx, job.sourceImage, job.globals ? job.globals : gGlobals);
}

void BindBatchContext(TileJob& job, const RenderContext& batch) {
  RenderContext* ctx = job.context;
  if (!ctx) return;
  PixelRecord* records = ctx->records;
  BufferID recordBuffer = ctx->recordBuffer;
  *ctx = batch;
  ctx->records = records;
  ctx->recordBuffer = recordBuffer;
  ctx->job = &job;
}

void RenderJobWork(TileJob& job) {
  RenderContext* ctx = job.context;
  if (!ctx || !ctx->records || !job.sourceImage) return;
  TraceJobGrid(job, *ctx);
  ShadeJob(job);
}
