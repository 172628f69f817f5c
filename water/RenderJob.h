// The render job's context lifecycle and its work on the worker thread.
#pragma once

struct RenderContext;
struct TileJob;

// A zero-initialised context; null when memory runs out.
RenderContext* CreateRenderContext();
// Frees a context from CreateRenderContext (null is fine).
void DestroyRenderContext(RenderContext* ctx);
// Binds the job and its source image into job.context and derives the scene
// from the current settings. Runs on the calling thread.
void PrepareRenderContext(TileJob& job);
// Traces the job's record grid and shades its pixels. Runs on a worker.
void RenderJobWork(TileJob& job);
