// The render job's context lifecycle and its work on the worker thread.
#pragma once

struct PluginGlobals;
struct RenderContext;
struct TiledImage;
struct TileJob;

// A zero-initialised context; null when memory runs out.
RenderContext* CreateRenderContext();
// Frees a context from CreateRenderContext (null is fine).
void DestroyRenderContext(RenderContext* ctx);
// Binds the job and its source image into job.context and derives the scene
// from the current settings. Runs on the calling thread.
void PrepareRenderContext(TileJob& job);
// Derives what every job of a batch shares into ctx: the image size of
// sourceImage (or the offline rectangle of globals), the reset scratch and
// the scene from the current settings and noise tables. Leaves ctx's job,
// record grid and buffer alone. False (ctx unchanged) without settings.
bool DeriveBatchContext(RenderContext& ctx, TiledImage* sourceImage, PluginGlobals* globals);
// Starts job.context as a copy of a context derived for the job's batch,
// keeping the job's own record grid and binding the job.
void BindBatchContext(TileJob& job, const RenderContext& batch);
// Traces the job's record grid and shades its pixels. Runs on a worker.
void RenderJobWork(TileJob& job);
