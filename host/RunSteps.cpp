/*
 * Groups the work around a render: Prepare sizes the scratch buffers, the final render is followed
 * by its PSD and page outputs, and both ways of ending a run save the dot map before freeing the
 * buffers.
 */
#include "host/RunSteps.h"

#include <cstring>

#include "host/HostServices.h"
#include "host/PluginMain.h"
#include "output/PsdExport.h"
#include "render/JobRunner.h"
#include "render/RenderDrivers.h"
#include "render/WorkingBuffers.h"
#include "settings/DotMap.h"
#include "settings/ParamBlock.h"
#include "ui/PublishPages.h"
#include "water/PixelRecord.h"


void PrepareWorkingState(const IRect& filter) {
  PluginGlobals& g = *gGlobals;
  gWorkingRect = filter;
  g.offlineRect = filter;
  gParams->previewScale = 1;
  UpdateWorkingSize(g);
  int64_t w = g.workingWidth, h = g.workingHeight;
  // The larger of two needs wins. 1000 x 500 gives 2 * 1004 = 2008 against 3 * 1728 = 5184, so
  // 5184; 100 x 2000 gives 4008 against 2484, so 4008.
  int64_t n = 2 * ((w > h ? w : h) + 4);
  if (3 * (w + 728) > n) n = 3 * (w + 728);
  if (n < 4) n = 4;
  g.rowBufferSize = kPixelRecordBytes * n;
  for (int32_t& s : g.scratchSize) s = 16;
}

void ReloadDotMap() {
  ClearDotMap();
  LoadDotMap();
}

void EndRunAfterFailure() {
  SaveDotMap();
  FreeWorkingBuffers();
  EmptyHostRects();
}

void RunFinalRender() {
  FinalRender();
  // A scripted run may also ask for the rendered look as a PSD file.
  if (GetResult() == noErr) {
    int32_t psd = WritePsdAfterRender();
    // An error set here also skips the pages below.
    if (psd != 0) SetResult(int16_t(psd));
  }
  // ... and web pages of presets or memory dots.
  if (GetResult() == noErr) {
    const int32_t pages = PagesAfterRender();
    if (pages != 0) SetResult(int16_t(pages));
  }
}

void ForgetOutputRequests() {
  ForgetPsdRequest();
  if (gGlobals) gGlobals->presetNotLoaded[0] = 0;
  ForgetPageRequests();
}

void FinishRun() {
  SaveDotMap();
  FreeWorkingBuffers();
}
