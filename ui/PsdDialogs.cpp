// The PSD output's windows.
//
// The size dialog keeps its two number fields in line with the chosen way of
// sizing: "same size" shows the input's size, "same proportions" makes the
// other field follow the one being typed in (only the field with the
// keyboard focus leads, so the follower's own change notification does not
// lead back), and typing while "same size" is chosen switches to a custom
// size. The progress window is modal: it writes the file on its first timer
// tick and repaints its percentage whenever the render reports progress, as
// no messages are handled meanwhile.
#include "ui/PsdDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/DialogFlags.h"
#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "output/PsdExport.h"
#include "output/PsdProgress.h"
#include "output/PsdWriter.h"
#include "settings/ParamBlock.h"
#include "ui/SecondaryDialogs.h"

namespace {

// Controls of the size dialog.
constexpr int32_t kIdOk = 1, kIdCancelSize = 2;
// The fields whose edit notifications lead to FieldChanged.
constexpr int32_t kIdWidth = 3, kIdHeight = 4;
constexpr int32_t kIdSameSize = 10, kIdSameProportions = 11, kIdCustomSize = 12;
constexpr int32_t kRadioOffset = 9;  // radio id = psdSizeChoice + 9
// Controls and timer of the progress window.
constexpr int32_t kIdPercent = 2;
constexpr uint32_t kProgressTimer = 993;
constexpr uint32_t kProgressDelay = 1000;

constexpr char kSaveTitle[] = "Save the image as a PSD file";

// Null while no size dialog is open; ClosePsdWindows relies on that.
Window gSizeWindow = nullptr;
bool gSizeOpen = false;
// Mirrors the checked radio button, so it must change together with it, through ChooseRadio.
int32_t gCurrentRadio = kIdSameSize;
bool gWritingFields = false;  // the dialog itself is changing a field
// Supplies the input's size through its offlineRect. OpenSize sets it from the dialog's parameter,
// or from gGlobals when that is null.
PluginGlobals* gSizeGlobals = nullptr;

Window gProgressWindow = nullptr;
bool gProgressOpen = false;
// Set while a wait cursor is owed an EndWaitCursor, so that EndProgress ends it once.
bool gWaitShown = false;

// Centres the dialog over its owner, or on the screen when the owner is missing or has no
// rectangle. An owner from 100 to 900 and a dialog 200 wide give x = 100 + 300 = 400.
void CentreOver(Window dialog, Window owner) {
  WinRect area{}, frame{};
  if (!owner || !GetWindowRect(owner, &area)) area = ScreenRect(dialog);
  if (!GetWindowRect(dialog, &frame)) return;
  const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
  int32_t x = area.left + ((area.right - area.left) - w) / 2;
  int32_t y = area.top + ((area.bottom - area.top) - h) / 2;
  const WinRect screen = ScreenRect(dialog);
  // The right and bottom limits come first and 0 last, so a dialog larger than the screen keeps
  // its top left corner visible: 1000 wide on 800 gives -200, then 0.
  x = std::min(x, screen.right - w);
  y = std::min(y, screen.bottom - h);
  MoveDialog(dialog, std::max(0, x), std::max(0, y));
}

// ---------------------------------------------------------------------------
// The size dialog
// ---------------------------------------------------------------------------
int32_t InputWidth() {
  // Gives 0 without globals; the callers that divide by it test for that first.
  return gSizeGlobals ? gSizeGlobals->offlineRect.right - gSizeGlobals->offlineRect.left : 0;
}
int32_t InputHeight() {
  return gSizeGlobals ? gSizeGlobals->offlineRect.bottom - gSizeGlobals->offlineRect.top : 0;
}

// A field's number: decimal digits after optional blanks and sign; anything
// else reads as 0. Kept within 32 bits.
int64_t FieldNumber(Window dialog, int32_t id) {
  char text[64];
  GetItemText(dialog, id, text, sizeof text);
  const int64_t v = std::strtoll(text, nullptr, 10);
  // The bound also keeps the proportion sums safe from overflow: a 32-bit number times a 32-bit
  // image side fits in 64 bits.
  return std::clamp<int64_t>(v, -2147483647LL, 2147483647LL);
}

void SetField(Window dialog, int32_t id, int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  // A change notification that arrives during SetItemText must not count as typing, or filling the
  // fields would switch "same size" to a custom size.
  gWritingFields = true;
  SetItemText(dialog, id, text);
  gWritingFields = false;
}

void ChooseRadio(Window dialog, int32_t id) {
  CheckRadioButton(dialog, kIdSameSize, kIdCustomSize, id);
  gCurrentRadio = id;
}

void OpenSize(Window dialog, intptr_t parameter) {
  gSizeGlobals = reinterpret_cast<PluginGlobals*>(parameter);
  if (!gSizeGlobals) gSizeGlobals = gGlobals;
  gSizeWindow = dialog;
  gSizeOpen = true;
  CentreOver(dialog, static_cast<Window>(gDialogWindow));
  const ParamBlock* p = gParams;
  // Without settings, or with a stored choice outside 1 to 3, "same size" is taken. Choice 3
  // therefore implies that p is not null, which the else branch below depends on.
  const int32_t choice = p && p->psdSizeChoice >= 1 && p->psdSizeChoice <= 3 ? p->psdSizeChoice : 1;
  // "Same proportions" also starts from the input's size, not from the numbers stored last time.
  if (choice != 3) {
    SetField(dialog, kIdWidth, InputWidth());
    SetField(dialog, kIdHeight, InputHeight());
  } else {
    SetField(dialog, kIdWidth, p->psdWidth);
    SetField(dialog, kIdHeight, p->psdHeight);
  }
  ChooseRadio(dialog, choice + kRadioOffset);
}

void EndSize(Window dialog, int32_t result) {
  // The state is cleared before the dialog ends, so no later close request is posted to a window
  // that is gone.
  gSizeOpen = false;
  gSizeWindow = nullptr;
  EndDialog(dialog, result);
}

void FieldChanged(Window dialog, int32_t id) {
  if (gWritingFields) return;
  if (gCurrentRadio == kIdSameProportions) {
    if (GetFocus() != GetDialogItem(dialog, id)) return;
    const int64_t w = InputWidth(), h = InputHeight();
    // With an input of 1200 x 800, typing a width of 600 sets the height to 600 * 800 / 1200 =
    // 400; fractions are dropped. An input side of 0 leaves the other field alone.
    if (id == kIdWidth && w != 0) SetField(dialog, kIdHeight, FieldNumber(dialog, kIdWidth) * h / w);
    if (id == kIdHeight && h != 0) SetField(dialog, kIdWidth, FieldNumber(dialog, kIdHeight) * w / h);
  } else if (gCurrentRadio == kIdSameSize) {
    ChooseRadio(dialog, kIdCustomSize);
  }
}

void SizeCommand(Window dialog, uintptr_t wParam) {
  const int32_t id = CommandId(wParam);
  const uint16_t code = CommandNotification(wParam);
  if (code == kNotifyEditChange) {
    if (id == kIdWidth || id == kIdHeight) FieldChanged(dialog, id);
    return;
  }
  if (code != kNotifyClicked) return;
  switch (id) {
    case kIdSameSize:
      SetField(dialog, kIdWidth, InputWidth());
      SetField(dialog, kIdHeight, InputHeight());
      ChooseRadio(dialog, id);
      break;
    case kIdSameProportions:
      // The width is kept and the height recomputed from it. FieldNumber returns 64 bits, so the
      // product is formed in 64 bits as well.
      if (InputWidth() != 0)
        SetField(dialog, kIdHeight, FieldNumber(dialog, kIdWidth) * InputHeight() / InputWidth());
      ChooseRadio(dialog, id);
      break;
    case kIdCustomSize:
      ChooseRadio(dialog, id);
      break;
    case kIdOk:
      if (gParams) {
        // The limits apply only here, so the fields may show anything while being typed in.
        // Clamping comes before the cast, which then cannot cut off digits.
        gParams->psdWidth = int32_t(std::clamp<int64_t>(FieldNumber(dialog, kIdWidth), kPsdMinSize, kPsdMaxSize));
        gParams->psdHeight = int32_t(std::clamp<int64_t>(FieldNumber(dialog, kIdHeight), kPsdMinSize, kPsdMaxSize));
        // Turns the radio back into the stored choice: 11 - 9 = 2 for "same proportions".
        // Cancelling never gets here, so it leaves the stored values alone.
        gParams->psdSizeChoice = gCurrentRadio - kRadioOffset;
      }
      EndSize(dialog, 1);
      break;
    case kIdCancelSize:
      EndSize(dialog, 2);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The progress window
// ---------------------------------------------------------------------------
void ShowProgressText(const char* text) {
  // Does nothing when no progress window is open. UpdateWindow makes the new text appear at once.
  if (!gProgressWindow) return;
  SetItemText(gProgressWindow, kIdPercent, text);
  BringToTop(gProgressWindow);
  UpdateWindow(gProgressWindow);
}

// The common end of a finished write, a close and a cancel. Stopping the timer means that a window
// closed before its first tick writes no file.
void EndProgress(Window dialog) {
  KillTimer(dialog, kProgressTimer);
  if (gWaitShown) EndWaitCursor();
  gWaitShown = false;
  // The hook is withdrawn before the window goes, so a later progress report finds no window to
  // write to.
  gPsdDialogs.showProgressText = nullptr;
  gProgressWindow = nullptr;
  gProgressOpen = false;
  EndDialog(dialog, 1);
}

// ---------------------------------------------------------------------------
// The hooks of the PSD output
// ---------------------------------------------------------------------------
int32_t RunSizeDialog(PluginGlobals* globals) {
  // A second call only raises the open dialog and returns 0, which is neither the 1 of OK nor the
  // 2 of cancel.
  if (gSizeOpen) {
    BringToTop(gSizeWindow);
    return 0;
  }
  const int32_t result = ShowModalDialog(gModule, "CHOOSEPSDWITHSIZE", gDialogWindow, PsdSizeProc,
                                         reinterpret_cast<intptr_t>(globals));
  // Repeated here in case the dialog returns without having gone through EndSize.
  gSizeOpen = false;
  gSizeWindow = nullptr;
  return result;
}

bool ChoosePsdPath(char* path, char* folder) {
  // Refuses while another file dialog is open; path and folder are then left as they were.
  if (FileDialogOpen()) return false;
  char name[kPathBytes] = {};
  return SaveFileDialog(path, name, folder, kFilterPsd, kSaveTitle) == 1;
}

bool RunProgressWindow() {
  if (gProgressOpen) {
    BringToTop(gProgressWindow);
    return false;
  }
  gProgressOpen = true;
  ShowModalDialog(gModule, "MONDO_PROGRESS", gDialogWindow, PsdProgressProc, 0);
  gProgressOpen = false;
  gProgressWindow = nullptr;
  gPsdDialogs.showProgressText = nullptr;
  // True means that the window was shown and has ended, not that a file was written: cancelling
  // gives true as well.
  return true;
}

}  // namespace

intptr_t PsdSizeProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kMsgInitDialog:
      OpenSize(dialog, lParam);
      return 1;
    case kMsgCommand:
      SizeCommand(dialog, wParam);
      return 1;
    case kMsgClose:
      // Closing the window counts as cancelling, with the same result 2.
      EndSize(dialog, 2);
      return 1;
    default:
      return 0;
  }
}

intptr_t PsdProgressProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case kMsgInitDialog:
      gProgressWindow = dialog;
      gProgressOpen = true;
      gPsdDialogs.showProgressText = ShowProgressText;
      CentreOver(dialog, static_cast<Window>(gDialogWindow));
      BringToTop(dialog);
      BeginWaitCursor();
      gWaitShown = true;
      SetTimer(dialog, kProgressTimer, kProgressDelay);
      return 1;
    case kMsgTimer: {
      if (wParam != kProgressTimer) return 1;
      // Stopped before the write, so that a long render cannot be started a second time by another
      // tick.
      KillTimer(dialog, kProgressTimer);
      const WorkingBlock* block = gGlobals ? gGlobals->workingBlock : nullptr;
      // With nothing pending the window simply ends.
      if (block && block->pendingOutput) {
        PsdFileRecord record;
        std::memcpy(&record, block->pendingOutput, sizeof record);
        WritePsdFile(record);
      }
      EndProgress(dialog);
      return 1;
    }
    case kMsgClose:
      EndProgress(dialog);
      return 1;
    case kMsgCommand:
      if (CommandId(wParam) == kIdCancel && CommandNotification(wParam) == kNotifyClicked)
        EndProgress(dialog);
      return 1;
    default:
      return 0;
  }
}

void InstallPsdDialogs() {
  gPsdDialogs.runSizeDialog = RunSizeDialog;
  gPsdDialogs.choosePsdPath = ChoosePsdPath;
  gPsdDialogs.runProgressWindow = RunProgressWindow;
  // Stays null until the progress window opens; PsdProgressProc sets it then.
  gPsdDialogs.showProgressText = nullptr;
}

void RemovePsdDialogs() { gPsdDialogs = PsdDialogHooks{}; }

// The close is posted, not carried out here, so each window leaves through its own kMsgClose
// branch and clears its state there.
void ClosePsdWindows() {
  if (gSizeWindow) PostDialogMessage(gSizeWindow, kMsgClose, 0, 0);
  if (gProgressWindow) PostDialogMessage(gProgressWindow, kMsgClose, 0, 0);
}
