/*
 * Carries one host call from entry to return: the record, data slot and result word are parked in
 * process-wide pointers, then the selector picks a step. Errors travel through the result word
 * rather than return values, so the steps test GetResult before going on. Parameters or Prepare
 * create the two handles, Start settles the settings, runs the dialog and does the whole render,
 * and Finish writes the script values and frees the buffers. The steps that need the handles lock
 * them themselves, while unlocking is done in one place at the end of the entry point.
 */
#include "host/PluginMain.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "host/DialogFlags.h"
#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/RunSteps.h"
#include "host/ScriptParams.h"
#include "render/WorkingBuffers.h"
#include "settings/SettingsStores.h"
#include "settings/ParamBlock.h"

FilterRecord* gFilterRecord = nullptr;
intptr_t* gData = nullptr;
int16_t* gResult = nullptr;
void* gModule = nullptr;
SPBasicSuite* gBasicSuite = nullptr;
PluginGlobals* gGlobals = nullptr;

void SetResult(int16_t code) {
  if (gResult) *gResult = code;
}
int16_t GetResult() { return gResult ? *gResult : int16_t(0); }

void ClearPreviewGeometry(PluginGlobals& g) {
  g.previewRect = {0, 0, 0, 0};
  g.previewInner = {0, 0, 0, 0};
  g.fitScale = 1;
  g.maxScale = 1;
  g.previewZoom = 1.0f;
}

namespace {

Handle DataHandle() { return gData ? reinterpret_cast<Handle>(*gData) : nullptr; }

bool HandleProcsUsable() {
  const HandleProcs* h = gFilterRecord ? gFilterRecord->handleProcs : nullptr;
  return h && h->newProc && h->lockProc && h->unlockProc;
}

}  // namespace

// Both pointers are cleared first, so a caller can recognise failure by a null pointer. A missing
// handle gives filterBadParameters; a lock that answers null gives memFullErr, and the other
// pointer may then still be set.
void LockHandles() {
  gParams = nullptr;
  gGlobals = nullptr;
  Handle params = gFilterRecord ? gFilterRecord->parameters : nullptr;
  Handle data = DataHandle();
  if (!params || !data || !HandleProcsUsable()) {
    SetResult(filterBadParameters);
    return;
  }
  gParams = reinterpret_cast<ParamBlock*>(gFilterRecord->handleProcs->lockProc(params, 1));
  gGlobals = reinterpret_cast<PluginGlobals*>(gFilterRecord->handleProcs->lockProc(data, 1));
  if (!gParams || !gGlobals) SetResult(memFullErr);
}

void UnlockHandles() {
  if (!HandleProcsUsable()) return;
  if (Handle data = DataHandle()) gFilterRecord->handleProcs->unlockProc(data);
  if (gFilterRecord->parameters) gFilterRecord->handleProcs->unlockProc(gFilterRecord->parameters);
  // The addresses hold only while the handles are locked, so they are dropped here and the next
  // call has to lock again.
  gParams = nullptr;
  gGlobals = nullptr;
}

void CreateHandles() {
  if (!HandleProcsUsable()) {
    SetResult(memFullErr);
    return;
  }
  // A handle kept from an earlier call stays with its contents; only a missing one is made.
  if (!gFilterRecord->parameters) {
    Handle h = gFilterRecord->handleProcs->newProc(int32_t(sizeof(ParamBlock)));
    if (h)
      gFilterRecord->parameters = h;
    else
      SetResult(memFullErr);
  }
  if (gData && *gData == 0) {
    Handle h = gFilterRecord->handleProcs->newProc(int32_t(sizeof(PluginGlobals)));
    if (h)
      *gData = reinterpret_cast<intptr_t>(h);
    else
      SetResult(memFullErr);
  }
}

namespace {

bool BothHandlesExist() { return gFilterRecord && gFilterRecord->parameters && DataHandle(); }

void DoAbout() {
  // A second About that arrives while the box is open returns at once.
  if (gAboutOpen) return;
  gAboutOpen = true;
  ShowModalDialog(gModule, "ABOUTBOX", nullptr, nullptr, 0);
  gAboutOpen = false;
}

void DoParameters() {
  CreateHandles();
  if (GetResult() != noErr) return;
  LockHandles();
  if (!gGlobals) return;
  ClearPreviewGeometry(*gGlobals);
  gGlobals->showDialog = 1;
  gGlobals->firstStart = 1;
}

void DoPrepare() {
  // Existing handles keep their showDialog, which Start leaves at 0, so a repeated run skips the
  // dialog unless the script's play mode asks for it. Fresh handles start with it on.
  if (BothHandlesExist()) {
    LockHandles();
  } else {
    CreateHandles();
    if (GetResult() != noErr) return;
    LockHandles();
    if (gGlobals) {
      ClearPreviewGeometry(*gGlobals);
      gGlobals->showDialog = 1;
    }
  }
  if (!gParams || !gGlobals) return;
  FilterRecord& fr = *gFilterRecord;
  fr.bufferSpace = 0;

  IRect filter = GetFilterRect();
  int64_t w = filter.right - filter.left, h = filter.bottom - filter.top;
  if (w > 256) w = 256;
  if (h > 256) h = 256;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // The size is capped at 256 x 256 and doubled: 3 planes and a mask over 1000 x 200 give 4 * 256
  // * 200 * 2 = 409600. The host's maxSpace is only lowered to this, never raised.
  int64_t p = fr.planes + (fr.haveMask ? 1 : 0);
  int64_t limit = p * w * h * 2;
  if (limit < fr.maxSpace) fr.maxSpace = int32_t(limit);

  ResetParamBlock();
  PrepareWorkingState(filter);

  ClearDialogFlags();
  // Measured from the filter rectangle's own corner: left 100 and right 401 give (401 - 100) / 2 =
  // 150.
  gParams->centerPixelX = (filter.right - filter.left) / 2;
  gParams->centerPixelY = (filter.bottom - filter.top) / 2;
  std::srand(unsigned(std::time(nullptr)));
}

void DoStart() {
  LockHandles();
  if (!gParams || !gGlobals) {
    if (GetResult() == noErr) SetResult(filterBadParameters);
    return;
  }
  FilterRecord& fr = *gFilterRecord;
  PluginGlobals& g = *gGlobals;
  // Taken before the steps below can change the block; the cancel branch writes it back.
  const uint8_t firstByte = *reinterpret_cast<const uint8_t*>(gParams);

  gParams->proxyPreview = (fr.advanceState && fr.displayPixels) ? 1 : 0;
  ForgetOutputRequests();

  // A failure does not return here. The refusals below may still replace the code, and the one
  // check after them ends the run.
  if (!AllocateWorkingBuffers()) {
    SetResult(kNoWorkingBuffers);
    EmptyHostRects();
  }

  // Per-run state.
  const bool haveDescriptor = fr.descriptorParameters && fr.descriptorParameters->descriptor;
  if (GetResult() == noErr) {
    // A descriptor supplies the look later, in ReadScriptParams, so the cache is read when there
    // is none, or on Paint Shop Pro, where that function returns before reading.
    if (!haveDescriptor || IsPaintShopPro()) ReadCachedSettings(gGlobals);
    if (g.firstStart) {
      gParams->psdSizeChoice = 1;
      gParams->psdWidth = 100;
      gParams->psdHeight = 100;
      g.firstStart = 0;
    }
    ReloadDotMap();
  }
  gParams->sourceLoaded = 0;
  gParams->outputSizeMode = 3;
  gParams->presetPath[0] = 0;
  gParams->psdPath[0] = 0;
  gParams->sourceFolder[0] = 0;

  if (!fr.advanceState) {
    ShowModalDialog(gModule, "REFUSAL2", nullptr, nullptr, 0);
    SetResult(kStartRefused);
  }
  if (fr.imageMode == plugInModeMultichannel) {
    // The multichannel refusal has no template of its own; it is refused quietly.
    ShowModalDialog(gModule, "REFUSAL3", nullptr, nullptr, 0);
    SetResult(kStartRefused);
  }
  if (GetResult() != noErr) {
    EndRunAfterFailure();
    return;
  }

  // Must precede the showDialog test, because the descriptor's play mode can turn the dialog on or
  // off.
  ReadScriptParams();

  bool shown = false, accepted = false;
  if (g.showDialog) {
    shown = true;
    PushUndo(gGlobals, true);
    void* owner = fr.platformData ? reinterpret_cast<void*>(
                                        static_cast<PlatformData*>(fr.platformData)->hwnd)
                                  : nullptr;
    int32_t answer =
        ShowModalDialog(gModule, "DISSOLVESANSPARAM", owner, nullptr, intptr_t(&g));
    // Only 3 accepts; any other answer, including the -1 of a dialog that could not be created,
    // takes the cancel branch.
    accepted = answer == 3;
    ClearDialogFlags();
  }
  g.showDialog = 0;

  if (GetResult() == noErr && (accepted || !shown)) {
    RunFinalRender();
    WriteCachedSettings(gGlobals);
    // A host calls no Finish after a failed Start: an aborted or failed
    // render releases the run's buffers here.
    if (GetResult() != noErr) EndRunAfterFailure();
  } else {
    *reinterpret_cast<uint8_t*>(gParams) = firstByte;
    SetResult(userCanceledErr);
    EndRunAfterFailure();
  }
}

void DoContinue() {
  const IRect empty = {0, 0, 0, 0};
  // Start has already done the whole render, so empty rectangles tell the host that nothing is
  // left to filter.
  SetInRect(empty);
  SetOutRect(empty);
  SetMaskRect(empty);
}

void DoFinish() {
  LockHandles();
  if (!gParams || !gGlobals) return;
  WriteScriptParams();
  FinishRun();
}

void Dispatch(int16_t selector) {
  switch (selector) {
    case filterSelectorAbout:
      DoAbout();
      break;
    case filterSelectorParameters:
      DoParameters();
      break;
    case filterSelectorPrepare:
      DoPrepare();
      break;
    case filterSelectorStart:
      DoStart();
      break;
    case filterSelectorContinue:
      DoContinue();
      break;
    case filterSelectorFinish:
      DoFinish();
      break;
    default:
      break;
  }
}

}  // namespace

void NuvraPluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  gFilterRecord = static_cast<FilterRecord*>(record);
  gData = data;
  gResult = result;
  gModule = reinterpret_cast<void*>(&NuvraPluginMain);
  if (selector == filterSelectorAbout) {
    const AboutRecord* about = static_cast<const AboutRecord*>(record);
    gBasicSuite = about ? about->sSPBasic : nullptr;
    // An AboutRecord has another layout, so the pointer is nulled to keep FilterRecord fields from
    // being read out of it.
    gFilterRecord = nullptr;
  } else {
    gBasicSuite = gFilterRecord ? gFilterRecord->sSPBasic : nullptr;
  }
  if (selector != filterSelectorAbout && !gFilterRecord) {
    SetResult(filterBadParameters);
    return;
  }
  // No C++ exception may cross into the host. Running out of memory reports memFullErr, while any
  // other exception keeps an error code that is already set.
  try {
    Dispatch(selector);
  } catch (const std::bad_alloc&) {
    SetResult(memFullErr);
  } catch (...) {
    if (GetResult() == noErr) SetResult(filterBadParameters);
  }
  // Placed after the handlers so that a caught exception still releases the locks.
  if (selector != filterSelectorAbout) UnlockHandles();
}
