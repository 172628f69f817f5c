// The small windows around the main dialog.
//
// Each exists at most once: a second request brings the open one to the
// top. The About box and the information box are drawn from pictures of the
// plug-in; the file dialogs are the window layer's, with the presets'
// thumbnail panel beside the open dialog.
#include "ui/SecondaryDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/DialogFlags.h"
#include "host/HostServices.h"
#include "host/PluginMain.h"
#include "imaging/TiledImage.h"
#include "platform/CommonDialogs.h"
#include "platform/DrawContext.h"
#include "resources/Resources.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "ui/CustomControls.h"
#include "ui/PictureIds.h"
#include "ui/Pictures.h"
#include "ui/PsdDialogs.h"

#include <unistd.h>

const char kMakerAddress[] = "https://www.corvane-labs.com";

namespace {

constexpr int32_t kAboutFrame = 222;
constexpr int32_t kAboutButton = 2;
constexpr int32_t kInfoFrame = 1;
constexpr uint32_t kInfoTimer = 997;
constexpr uint32_t kInfoPeriod = 1000;
constexpr int32_t kPanelPicture = 123;
constexpr int32_t kInfoPictureWidth = 726;

// Set when the box's procedure handles kMsgInitDialog and null again once the box ends;
// CloseSecondaryWindows posts a message only to a handle that is set.
Window gAboutWindow = nullptr;
Window gInfoWindow = nullptr;
bool gFileDialogOpen = false;
Window gPresetPanel = nullptr;
// True once a preset was read since the file dialog opened; until then the panel box stays white,
// whatever thumbnail the globals still hold.
bool gPanelHasThumbnail = false;


// For kMsgEraseBackground, wParam carries the drawing context to fill; the procedures then answer
// 1 to say the background is done.
void EraseWhite(uintptr_t wParam, Window dialog) {
  WinRect r;
  if (GetClientRect(dialog, &r)) FillRect(reinterpret_cast<DrawContext>(wParam), r, Rgb(255, 255, 255));
}

// Loads the picture at the size of the frame item, so a frame from x 10 to 210 asks for 200 pixels
// of width. A missing item returns before anything is loaded, leaving nothing to free.
void PaintFramePicture(Window dialog, int32_t frameId, int32_t pictureId, uint32_t type) {
  WinRect r;
  if (!GetItemRect(dialog, frameId, &r)) return;
  Bitmap picture = LoadPicture(pictureId, type, nullptr, r.right - r.left, r.bottom - r.top);
  DrawContext dc = GetDrawContext(dialog);
  DrawPicture(dc, picture, r);
  ReleaseDrawContext(dialog, dc);
  DestroyPicture(picture);
}

// ---------------------------------------------------------------------------
// The preset panel of the open dialog
// ---------------------------------------------------------------------------
void DrawThumbnailInto(void* window, const DisplayBitmap& bitmap, int32_t x, int32_t y) {
  DrawContext dc = GetDrawContext(static_cast<Window>(window));
  // The header's height goes in negated: a header storing -128 gives BlitPixels 128 rows. The
  // pixels are taken as 24 bits each.
  BlitPixels(dc, bitmap.bits, bitmap.header.width, -bitmap.header.height, bitmap.rowBytes, 24, x, y);
  ReleaseDrawContext(static_cast<Window>(window), dc);
}

// Finds ".q8r" in either case anywhere in the path, so "a.Q8R.bak" counts too. Near the end of the
// string the first mismatch stops the test, so nothing past the terminator is read.
bool ContainsPresetExtension(const char* path) {
  for (const char* p = path; *p; ++p)
    if (p[0] == '.' && (p[1] | 0x20) == 'q' && p[2] == '8' && (p[3] | 0x20) == 'r') return true;
  return false;
}

void PaintPanelThumbnail(Window panel, PluginGlobals* globals) {
  Window box = GetDialogItem(panel, kPanelPicture);
  WinRect r;
  if (!box || !GetClientRect(box, &r)) return;
  // The whole box is whitened first, which clears the old thumbnail and leaves blank margins
  // beside the square. This context is released before DrawThumbnailInto takes its own for the
  // same box.
  DrawContext dc = GetDrawContext(box);
  FillRect(dc, r, Rgb(255, 255, 255));
  ReleaseDrawContext(box, dc);
  if (!gPanelHasThumbnail || !globals || !globals->thumbnailImage.tiles) return;
  // The largest centred square, in the order top, left, bottom, right: a box 120 wide and 90 high
  // gives side 90 and the rectangle {0, 15, 90, 105}.
  const int32_t side = std::min(r.right, r.bottom);
  const IRect fit = {(r.bottom - side) / 2, (r.right - side) / 2, (r.bottom - side) / 2 + side,
                     (r.right - side) / 2 + side};
  DrawImageScaled(box, &globals->thumbnailImage, fit, DrawThumbnailInto);
}

// Called by the file dialog as the selection changes, with the globals as context. A null path
// only repaints the box; an empty path or another kind of file leaves it untouched.
void PanelSelection(Window panel, const char* path, void* context) {
  auto* globals = static_cast<PluginGlobals*>(context);
  gPresetPanel = panel;
  if (path && *path && ContainsPresetExtension(path) && std::strlen(path) < 260) {
    const int fd = OpenUserFile(path, false);
    if (fd >= 0) {
      bool read = false;
      ReadSettings(globals, fd, kReadThumbnailOnly, &read);
      close(fd);
      // Set but never cleared here: after a file that fails to open or read, the repaint below
      // still draws the thumbnail image if an earlier preset was read in this dialog.
      if (read) gPanelHasThumbnail = true;
    }
  } else if (path) {
    return;  // not a preset: the box keeps what it shows
  }
  PaintPanelThumbnail(panel, globals);
}

struct FilterRow {
  const char* description;
  const char* pattern;
};
// Indexed directly by the filter constants, so the rows must keep the constants' order, and
// kFilterImages must remain the last index because RunFile checks against it.
constexpr FilterRow kFilters[] = {
    {"Bitmap files (*.bmp)", "*.bmp"},
    {"Nuvra presets (*.q8r)", "*.q8r"},
    {"Photoshop files (*.psd)", "*.psd"},
    {"HTML files (*.html)", "*.html"},
    {"LDraw files (*.ldr)", "*.ldr"},
    {"All files (*.*)", "*.*"},
    {"Wavefront files (*.obj)", "*.obj"},
    {"All Image Files", "*.bmp;*.dib;*.wdp;*.mdp;*.hdp;*.gif;*.png;*.jpg;*.jpeg;*.tif;*.ico"},
};

// The extension of the filter's first pattern ("q8r"), none for "*.*".
void DefaultExtension(const char* pattern, char* out, size_t capacity) {
  out[0] = 0;
  if (std::strncmp(pattern, "*.", 2) != 0) return;
  const char* start = pattern + 2;
  // Only the first pattern counts: "*.bmp;*.dib" stops at the semicolon after three characters and
  // gives "bmp".
  size_t n = std::strcspn(start, ";");
  if (n == 1 && start[0] == '*') return;
  n = std::min(n, capacity - 1);
  std::memcpy(out, start, n);
  out[n] = 0;
}

// Shared by opening and saving. Answers 1 with the buffers filled, or 0 with them untouched, both
// for a cancelled dialog and for a refused call. file, title and folder must each hold 260 bytes;
// title and folder may be null.
int32_t RunFile(bool save, char* file, char* title, char* folder, int32_t filter,
                const char* caption, PluginGlobals* globals, const char* defaultName) {
  if (gFileDialogOpen || !file || filter < 0 || filter > kFilterImages) return 0;
  const FilterRow& row = kFilters[filter];
  char extension[16];
  DefaultExtension(row.pattern, extension, sizeof extension);
  FilePanel panel{FindDialogTemplate("FANCY_OPEN4"), PanelSelection, globals};
  FileDialogRequest request;
  request.owner = gDialogWindow;
  request.save = save;
  request.title = caption;
  request.filterDescription = row.description;
  request.filterPattern = row.pattern;
  request.defaultExtension = extension[0] ? extension : nullptr;
  request.startFolder = folder;
  request.defaultName = defaultName;
  // The thumbnail panel belongs only to opening presets. It lives on this stack frame, which is
  // enough because the request is used only during RunFileDialog.
  request.panel = !save && filter == kFilterPresets ? &panel : nullptr;
  // The choice arrives in its own buffer because defaultName may point at file, as it does when
  // SaveFileDialog suggests a name; file changes only after confirmation.
  char chosen[kPathBytes];
  // Raised for as long as the dialog runs, so a second request made from within it is refused
  // above.
  gFileDialogOpen = true;
  gPanelHasThumbnail = false;
  const bool ok = RunFileDialog(request, chosen, sizeof chosen);
  gFileDialogOpen = false;
  gPresetPanel = nullptr;
  if (!ok) return 0;
  std::snprintf(file, 260, "%s", chosen);
  const char* slash = std::strrchr(chosen, '/');
  if (title) std::snprintf(title, 260, "%s", slash ? slash + 1 : chosen);
  if (folder) {
    std::snprintf(folder, 260, "%s", chosen);
    // The folder is cut back to its directory only when a title was asked for: "/home/a/x.q8r"
    // becomes "/home/a/", slash kept. Without a title it holds the full path of the file.
    if (title) {
      char* cut = std::strrchr(folder, '/');
      if (cut) cut[1] = 0;
    }
  }
  return 1;
}

}  // namespace

// Places the dialog over its owner, or over the screen when there is no owner or its rectangle is
// unavailable. A dialog whose own rectangle cannot be read is not moved.
void PlaceDialog(Window dialog, Window owner) {
  WinRect area{}, frame{};
  if (!owner || !GetWindowRect(owner, &area)) area = ScreenRect(dialog);
  if (!GetWindowRect(dialog, &frame)) return;
  const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
  const int32_t caption = CaptionHeight(dialog);
  const int32_t c = caption - caption / 3;
  // Centred, then shifted left by about two thirds of the caption height. With an owner at 100,
  // 1000 wide, a dialog 400 wide and a caption of 24, c is 16 and x is 100 + 300 - 16 = 384.
  // Vertically a third of the spare height goes above. A dialog larger than its owner gets no
  // spare space, not a negative one.
  int32_t x = area.left + std::max(0, (area.right - area.left) - w) / 2 - c;
  int32_t y = area.top + std::max(0, (area.bottom - area.top) - h) / 3;
  const WinRect screen = ScreenRect(dialog);
  // Pulled back from the right and bottom edges; a dialog larger than the screen starts at 0, so
  // its top left corner stays visible.
  if (x + w > screen.right) x = std::max(0, screen.right - w);
  if (y + h > screen.bottom) y = std::max(0, screen.bottom - h);
  MoveDialog(dialog, std::max(0, x), std::max(0, y));
}

// ---------------------------------------------------------------------------
// The About box
// ---------------------------------------------------------------------------
intptr_t AboutBoxProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case kMsgInitDialog:
      gAboutWindow = dialog;
      gAboutOpen = true;
      // Placed over the parent of the main dialog, whereas the information box is placed over the
      // main dialog itself.
      PlaceDialog(dialog, GetParentDialog(gDialogWindow));
      return 1;
    case kMsgEraseBackground:
      EraseWhite(wParam, dialog);
      return 1;
    case kMsgPaint:
      PaintFramePicture(dialog, kAboutFrame, kJpegLogo, kJpegResourceType);
      return 0;
    case kMsgCommand:
      if (CommandNotification(wParam) != kNotifyClicked) {
        gAboutOpen = false;
        return 1;
      }
      gAboutOpen = false;
      gAboutWindow = nullptr;
      // The address button opens the page and closes the box as well; other controls end it with
      // their own id as the result.
      if (CommandId(wParam) == kAboutButton) {
        OpenAddress(kMakerAddress);
        EndDialog(dialog, kAboutButton);
      } else {
        EndDialog(dialog, CommandId(wParam));
      }
      return 1;
    case kMsgClose:
      gAboutOpen = false;
      gAboutWindow = nullptr;
      EndDialog(dialog, 1);
      return 1;
    default:
      return 0;
  }
}

void ShowAboutBox(Window owner) {
  if (gAboutOpen) {
    BringToTop(gAboutWindow);
    return;
  }
  ShowModalDialog(gModule, "ABOUTBOX", owner, AboutBoxProc, 0);
  // Reached when the modal box has ended, and also clears the state if it never opened.
  gAboutOpen = false;
  gAboutWindow = nullptr;
}

// ---------------------------------------------------------------------------
// The information box
// ---------------------------------------------------------------------------
intptr_t InfoBoxProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case kMsgInitDialog:
      gInfoWindow = dialog;
      // The timer lets the box notice that the main dialog is gone: each tick looks at
      // gDialogWindow and either arms the timer again or ends the box.
      SetTimer(dialog, kInfoTimer, kInfoPeriod);
      PlaceDialog(dialog, gDialogWindow);
      return 1;
    case kMsgEraseBackground:
      EraseWhite(wParam, dialog);
      return 1;
    case kMsgPaint: {
      // Zeroed because the result of GetItemRect is not checked here; if the item is missing,
      // PaintFramePicture makes its own check and draws nothing.
      WinRect r{};
      GetItemRect(dialog, kInfoFrame, &r);
      const int32_t id = ChooseResolution(r, kBitmapInfo, kBitmapInfoDouble, kInfoPictureWidth);
      PaintFramePicture(dialog, kInfoFrame, id, kBitmapResourceType);
      return 0;
    }
    case kMsgTimer:
      if (wParam != kInfoTimer) return 1;
      if (gDialogWindow) {
        SetTimer(dialog, kInfoTimer, kInfoPeriod);
      } else {
        gInfoOpen = false;
        gInfoWindow = nullptr;
        EndDialog(dialog, 1);
      }
      return 1;
    case kMsgCommand:
      gInfoOpen = false;
      if (CommandNotification(wParam) == kNotifyClicked) {
        gInfoWindow = nullptr;
        EndDialog(dialog, CommandId(wParam));
      }
      return 1;
    default:
      return 0;
  }
}

void ShowInfoBox(Window owner) {
  if (gInfoOpen) {
    BringToTop(gInfoWindow);
    return;
  }
  gInfoOpen = true;
  ShowModalDialog(gModule, "KESTO_INFO_BOX", owner, InfoBoxProc, 0);
  gInfoOpen = false;
  gInfoWindow = nullptr;
}

// The messages are posted, so the boxes end later, when they process them, while the open flags
// drop at once.
void CloseSecondaryWindows() {
  if (gAboutWindow) PostDialogMessage(gAboutWindow, kMsgClose, 0, 0);
  // InfoBoxProc has no case for kMsgClose, so it is sent a clicked Cancel command, which takes the
  // branch that ends the box.
  if (gInfoWindow) PostDialogMessage(gInfoWindow, kMsgCommand, CommandParam(kIdCancel, kNotifyClicked), 0);
  gAboutOpen = false;
  gInfoOpen = false;
  ClosePsdWindows();
}

// ---------------------------------------------------------------------------
// File dialogs
// ---------------------------------------------------------------------------
int32_t OpenFileDialog(char* file, char* title, char* folder, int32_t filter, const char* caption,
                       PluginGlobals* globals) {
  return RunFile(false, file, title, folder, filter, caption, globals, nullptr);
}

int32_t SaveFileDialog(char* file, char* title, char* folder, int32_t filter, const char* caption) {
  // A non-empty file buffer doubles as the suggested name. No globals are needed, since saving
  // shows no thumbnail panel.
  return RunFile(true, file, title, folder, filter, caption, nullptr, file && *file ? file : nullptr);
}

bool FileDialogOpen() { return gFileDialogOpen; }
Window PresetPanelWindow() { return gPresetPanel; }

PresetDialogAnswer PresetDialog(PluginGlobals* globals, PresetDialogRequest* request) {
  if (!request) return kPresetDialogCancelled;
  // Checked here because RunFile answers 0 both for a dialog already open and for a cancelled one,
  // and the caller is told which it was.
  if (gFileDialogOpen) return kPresetDialogBusy;
  char file[kPathBytes] = {0};
  char folder[kPathBytes] = {0};
  // Works on a local copy, so the request's start folder is not changed by the choice; chosenPath
  // is written only on confirmation.
  if (request->startFolder) std::snprintf(folder, sizeof folder, "%s", request->startFolder);
  int32_t ok;
  if (request->save) {
    if (request->defaultName) std::snprintf(file, sizeof file, "%s", request->defaultName);
    ok = SaveFileDialog(file, nullptr, folder, kFilterPresets, "Save the settings");
  } else {
    ok = OpenFileDialog(file, nullptr, folder, kFilterPresets, "Open settings", globals);
  }
  if (!ok) return kPresetDialogCancelled;
  std::snprintf(request->chosenPath, sizeof request->chosenPath, "%s", file);
  return kPresetDialogConfirmed;
}
