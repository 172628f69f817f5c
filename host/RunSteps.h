// Steps of a filter run that the selectors share: the working state at
// Prepare, the ends of a run, and the final render with its outputs.
#pragma once

#include "imaging/IRect.h"

// Prepare: working rectangle, preview scale, working size and scratch sizes.
void PrepareWorkingState(const IRect& filter);
// The memory-dot map: cleared, then reloaded from its file.
void ReloadDotMap();
// After a refusal or a cancel: save the dot map, free the buffers, empty the rects.
void EndRunAfterFailure();
// The final render, then the PSD file and web pages a scripted run asked for.
void RunFinalRender();
// Drops output requests of an earlier run that never reached its render, and
// what an earlier run had to say about its preset.
void ForgetOutputRequests();
// Finish: save the dot map and free the working buffers.
void FinishRun();
