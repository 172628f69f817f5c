// The page commands of the main dialog.
//
// The page writers ask for everything that needs a window through
// PageHooks; here the dialog answers: its file dialogs (the presets' open
// dialog with the thumbnail panel, the save dialog of HTML files), the wait
// cursor, repainting, the preview render behind a rewritten thumbnail, which
// dots hold settings (what the ring shows), and the desktop's browser for
// the finished page. A problem the writers report is shown in the status
// line until the next repaint of it.
#include "ui/DialogPages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "platform/DrawContext.h"
#include "settings/ParamBlock.h"
#include "ui/ControlTable.h"
#include "ui/ControlValues.h"
#include "ui/CustomControls.h"
#include "ui/MainDialog.h"
#include "ui/MemoryDots.h"
#include "ui/SecondaryDialogs.h"

namespace {

constexpr ColourRef kProblemText = Rgb(160, 0, 0);
constexpr ColourRef kDialogBackground = Rgb(226, 226, 226);

struct DialogContext {
  Window dialog;
  std::string problem;  // the first problem a command reported
};

Window DialogOf(void* context) { return static_cast<DialogContext*>(context)->dialog; }

int32_t ChoosePresetFile(void* context, const char* title, char* path, const char* folder) {
  (void)context;
  char start[260];
  std::snprintf(start, sizeof start, "%s", folder ? folder : "");
  char file[260] = {};
  if (OpenFileDialog(file, nullptr, start, kFilterPresets, title, gGlobals) != 1) return 0;
  std::snprintf(path, 260, "%s", file);
  return 1;
}

int32_t ChoosePagePath(void* context, const char* title, const char* suggestedName, char* path,
                       char* folder) {
  (void)context;
  char file[260];
  std::snprintf(file, sizeof file, "%s", path && path[0] ? path : suggestedName);
  char name[260] = {};
  if (SaveFileDialog(file, name, folder, kFilterHtml, title) != 1) return 0;
  std::snprintf(path, 260, "%s", file);
  return 1;
}

bool AnyFileDialogOpen(void*) { return FileDialogOpen(); }

void SetWait(void*, bool wait) {
  if (wait) BeginWaitCursor();
  else EndWaitCursor();
}

void Repaint(void* context) { InvalidateWindow(DialogOf(context)); }

void OpenPage(void*, const char* pagePath) { OpenInDesktopBrowser(pagePath); }

bool DotHolds(void*, int32_t n) { return n >= 0 && n < kMemoryDotCount && gDotState[n] != kDotEmpty; }

void SettingsLoaded(void* context) {
  SettingsToControls(DialogOf(context));
  ControlsToSettings(DialogOf(context));
}

// The rewritten preset's thumbnail is cut from the dialog's own preview, as
// Save does; without a preview it is rendered offline.
bool MakeThumbnail(void* context) {
  Window dialog = DialogOf(context);
  if (!gParams || !gParams->proxyPreview || !gFilterRecord || !gFilterRecord->displayPixels)
    return RenderThumbnailOffline(nullptr);
  RefreshPreview(dialog);
  PaintAllControls(dialog);
  TakeThumbnailSnapshot();
  return true;
}

void Report(void* context, const char* message) {
  auto* c = static_cast<DialogContext*>(context);
  if (c->problem.empty() && message) c->problem = message;
}

// The problem over the status line (the name comes back with its next paint).
void ShowProblem(const DialogContext& c) {
  if (c.problem.empty()) return;
  WinRect r;
  if (!GetItemRect(c.dialog, kIdStatusLine, &r)) return;
  DrawContext dc = GetDrawContext(c.dialog);
  if (!dc) return;
  FillRect(dc, r, kDialogBackground);
  SetClip(dc, &r);
  const float s = UiScale(c.dialog);
  Font font = CreateFontOf("Arial", -int32_t((int32_t(8 * s) * 96 + 36) / 72), false);
  int32_t w = 0, h = 0;
  MeasureText(dc, font, c.problem.c_str(), &w, &h);
  const int32_t x = r.left + std::max(0, (r.right - r.left) - w) / 2;
  WriteText(dc, font, c.problem.c_str(), x, r.top, kProblemText);
  DestroyFont(font);
  SetClip(dc, nullptr);
  ReleaseDrawContext(c.dialog, dc);
}

PageHooks HooksFor(DialogContext* c) {
  PageHooks h;
  h.context = c;
  h.choosePresetFile = ChoosePresetFile;
  h.choosePagePath = ChoosePagePath;
  h.fileDialogOpen = AnyFileDialogOpen;
  h.setWaitCursor = SetWait;
  h.repaint = Repaint;
  h.openPage = OpenPage;
  h.dotHoldsSettings = DotHolds;
  h.settingsLoaded = SettingsLoaded;
  h.makeThumbnail = MakeThumbnail;
  h.report = Report;
  return h;
}

}  // namespace

void PresetsPageCommand(Window dialog) {
  DialogContext c{dialog, {}};
  PublishPresetsPage(HooksFor(&c));
  ShowProblem(c);
}

void DotsPageCommand(Window dialog) {
  DialogContext c{dialog, {}};
  PublishDotsPage(HooksFor(&c));
  ShowProblem(c);
}

bool RefreshThumbnailsCommand(Window dialog) {
  DialogContext c{dialog, {}};
  const PageReport report = RefreshPresetThumbnails(HooksFor(&c));
  if (report.result == kPageCancelled && report.imagesWritten == 0 && c.problem.empty())
    return false;
  // The rewrite leaves the last file's settings in the controls and the
  // parked ones in the settings: the controls follow the settings again.
  SettingsToControls(dialog);
  PaintControl(dialog, kIdStatusLine);
  ShowProblem(c);
  return true;
}
