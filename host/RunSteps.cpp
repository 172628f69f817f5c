#include "host/RunSteps.h"

#include <cstring>

#include "host/HostServices.h"
#include "host/PluginMain.h"
#include "settings/ParamBlock.h"

#if __has_include("render/WorkingBuffers.h")
#include "render/WorkingBuffers.h"
#define NUVRA_HAVE_BUFFERS 1
#endif
#if __has_include("render/RenderDrivers.h")
#include "render/RenderDrivers.h"
#define NUVRA_HAVE_DRIVERS 1
#endif
#if __has_include("render/WorkingRect.h")
#include "render/WorkingRect.h"
#define NUVRA_HAVE_WORKING_RECT 1
#endif

void PrepareWorkingState(const IRect& filter) {
  PluginGlobals& g = *gGlobals;
#ifdef NUVRA_HAVE_WORKING_RECT
  workingRect = filter;
#endif
  gParams->previewScale = 1;
  g.workingWidth = filter.right - filter.left;
  g.workingHeight = filter.bottom - filter.top;
  int64_t w = g.workingWidth, h = g.workingHeight;
  int64_t n = 2 * ((w > h ? w : h) + 4);
  if (3 * (w + 728) > n) n = 3 * (w + 728);
  if (n < 4) n = 4;
  g.rowBufferSize = 240 * n;
  for (int32_t& s : g.scratchSize) s = 16;
}

bool StartWorkingBuffers() {
#ifdef NUVRA_HAVE_BUFFERS
  return AllocateWorkingBuffers();
#else
  return true;
#endif
}

void EmptyRectsAfterFailure() {
  const IRect empty = {0, 0, 0, 0};
  SetInRect(empty);
  SetOutRect(empty);
  SetMaskRect(empty);
}

void LoadCachedLook() {}
void SaveCachedLook() {}
void ReloadDotMap() {}

void EndRunAfterFailure() {
#ifdef NUVRA_HAVE_BUFFERS
  FreeWorkingBuffers();
#endif
  EmptyRectsAfterFailure();
}

void ReadScriptSettings() {}
void WriteScriptSettings() {}
void PushUndoStep() {}

void RunFinalRender() {
#ifdef NUVRA_HAVE_DRIVERS
  FinalRender();
#endif
}

void FinishRun() {
#ifdef NUVRA_HAVE_BUFFERS
  FreeWorkingBuffers();
#endif
}
