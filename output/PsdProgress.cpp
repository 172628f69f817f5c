#include "output/PsdProgress.h"

#include <cstdio>

#include "host/HostServices.h"

PsdDialogHooks gPsdDialogs = {};

void ShowPsdProgress(int32_t thousandths) {
  if (!gGlobals) return;
  const int32_t done = gGlobals->psdLayersDone * 1000 + thousandths;
  if (gPsdDialogs.showProgressText) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", done / 10);
    gPsdDialogs.showProgressText(text);
    return;
  }
  const int32_t layers = gGlobals->psdLayerTotal > 0 ? gGlobals->psdLayerTotal : 1;
  HostProgress(done, layers * 1000);
}
