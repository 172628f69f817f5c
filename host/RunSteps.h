// The steps of a filter run that the selectors call into: the working
// buffers, the stores of earlier runs, scripting and the final render.
#pragma once

#include "host/PluginGlobals.h"

// Prepare: working rectangle, preview scale, working size and scratch sizes.
void PrepareWorkingState(const IRect& filter);
// Start: the working buffers and block and the per-run image stores.
bool StartWorkingBuffers();
void EmptyRectsAfterFailure();
// The cached look of the previous run.
void LoadCachedLook();
void SaveCachedLook();
// The memory-dot map: cleared, then reloaded from its file.
void ReloadDotMap();
// After a refusal or a cancel: save the dot map, free the buffers, empty the rects.
void EndRunAfterFailure();
void ReadScriptSettings();
void WriteScriptSettings();
void PushUndoStep();
// The final render, then the PSD file a scripted run asked for.
void RunFinalRender();
// Drops output requests of an earlier run that never reached its render.
void ForgetOutputRequests();
// Finish: save the dot map and free the working buffers.
void FinishRun();
