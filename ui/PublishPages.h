// Publishing web pages: the presets of a folder, each shown by the
// thumbnail its file carries, and the filled memory dots, each rendered
// with its settings; and rewriting the stored thumbnails of the preset
// files in a folder.
//
// Each operation comes in two layers. The Write*/Rewrite* functions do the
// work for paths already chosen; the Publish*/Refresh* functions are the
// dialog's commands around them (file dialogs, wait cursor, repainting,
// opening the page in the browser). Everything that needs a window goes
// through PageHooks, which the dialog fills in; the headless commands of
// the host program fill in only what they need (see PagesAfterRender).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/PluginGlobals.h"
#include "platform/PluginApi.h"
#include "settings/PresetFiles.h"
#include "ui/HtmlPages.h"

// What the dialog provides. Any hook may be null: the default is written
// beside each one.
struct PageHooks {
  void* context = nullptr;
  // The open dialog of the presets (with the thumbnail preview) asking for
  // any file of the folder, starting in `folder` (260 bytes); on 1 (the
  // user confirmed) `path` (260 bytes) holds the chosen file. Default:
  // cancelled.
  int32_t (*choosePresetFile)(void* context, const char* title, char* path,
                              const char* folder) = nullptr;
  // The save dialog for the page with the HTML filter, its title ("Save an
  // HTML page") and the suggested name (also in `path` on the way in),
  // starting in `folder` (260 bytes, psdPath: afterwards the chosen file's
  // folder); on 1 `path` (260 bytes) holds the chosen file. Default:
  // cancelled.
  int32_t (*choosePagePath)(void* context, const char* title, const char* suggestedName,
                            char* path, char* folder) = nullptr;
  // Whether a file dialog is open already. Default: no.
  bool (*fileDialogOpen)(void* context) = nullptr;
  // The wait cursor on or off. Default: nothing.
  void (*setWaitCursor)(void* context, bool wait) = nullptr;
  // Repaints the dialog. Default: nothing.
  void (*repaint)(void* context) = nullptr;
  // Opens the finished page in the desktop's browser. Default: nothing
  // (OpenInDesktopBrowser is the dialog's usual choice).
  void (*openPage)(void* context, const char* pagePath) = nullptr;
  // Whether memory dot n (0..24) holds settings. Default: the dot is
  // persistent in the dot map and its slot file exists.
  bool (*dotHoldsSettings)(void* context, int32_t n) = nullptr;
  // After a preset was read during the thumbnail refresh: the settings into
  // the controls and back (SettingsToControls, ControlsToSettings).
  // Default: nothing.
  void (*settingsLoaded)(void* context) = nullptr;
  // Fills the display thumbnail (thumbnailImage) with the current settings:
  // the dialog renders the preview, repaints it and the controls and takes
  // the thumbnail snapshot. Default: RenderThumbnailOffline. True when the
  // thumbnail holds the current settings.
  bool (*makeThumbnail)(void* context) = nullptr;
  // A message for the user (a thumbnail that could not be rendered, files
  // that could not be written). Default: nothing (the report keeps it).
  void (*report)(void* context, const char* message) = nullptr;
};

// What one operation did.
struct PageReport {
  int32_t result = 0;        // a PageResult
  int32_t cells = 0;         // thumbnail cells on the page
  int32_t imagesWritten = 0; // image files written (or preset files rewritten)
  bool pageWritten = false;  // the page itself was written whole
  std::vector<std::string> problems;  // one line each, for the user
};

enum PageResult : int32_t {
  kPageDone = noErr,
  kPageCancelled = kDialogCancelled,  // a dialog was cancelled or a file dialog was open
  kPageUnopened = kPageNotOpened,     // the page (or the folder to list) could not be opened
  kPageFailed = kPageWriteFailed,     // the page, an image or a preset file could not be written
  kPageRenderFailed = memFullErr,     // a thumbnail could not be rendered (no memory for its picture)
};

// Longer side of the memory-dot thumbnails, in pixels.
constexpr int32_t kDotThumbnailLength = 256;
// Thumbnail cells of the presets page say 88 x 88 whatever the image's size.
constexpr int32_t kPresetCellSize = 88;
constexpr int32_t kPresetsPageColumns = 5;
constexpr int32_t kDotsPageColumns = 4;
// The spare slot the current settings are parked in meanwhile.
constexpr int32_t kParkingSlot = 25;

// ---------------------------------------------------------------------------
// The work, for paths already chosen

// The page of every "*.q8r" file of `folder` (in listing order), with each
// preset's stored thumbnail as a JPEG file in web_images.
PageReport WritePresetsPage(const PageHooks& hooks, const char* folder, const char* pagePath,
                            int32_t columns);
// The page of the memory dots that hold settings, each rendered offline
// with its settings at kDotThumbnailLength (or `thumbnailLength`).
PageReport WriteDotsPage(const PageHooks& hooks, const char* pagePath,
                         int32_t thumbnailLength = kDotThumbnailLength);
// Rewrites the thumbnail of every writable regular file of `folder` whose
// name holds "q9q" or "q5q" (any case); a "q9q" file is then renamed with
// its last extension replaced by ".q5q" (never over an existing file).
// Files that do not read whole as settings are left alone.
PageReport RewritePresetThumbnails(const PageHooks& hooks, const char* folder);

// Renders dot n's settings offline into the working block's offline image
// (8-bit, the longer side `length`, the other in proportion, at least 1):
// the current settings are parked in slot 25 meanwhile, and the whole
// settings record comes back exactly afterwards, but for outputSizeMode,
// which is left at 3 (the input's size). The caller writes the image and then
// frees its tiles. kPageDone, or a PageResult with *why filled.
int32_t RenderDotThumbnail(int32_t n, int32_t length, std::string* why);
// The size of those thumbnails for the run's image.
void DotThumbnailSize(int32_t length, int32_t* width, int32_t* height);
// The headless thumbnail snapshot: renders the current settings offline
// (the shorter side at most 128 pixels) and resamples the centre square
// into the display thumbnail, as the dialog's snapshot of the preview does.
bool RenderThumbnailOffline(void* context);

// ---------------------------------------------------------------------------
// The dialog's commands

// Button 40: the folder, then the page file, then the page; opens it.
PageReport PublishPresetsPage(const PageHooks& hooks);
// Right click on the memory centre: the page file, then the page; opens it.
// result kPageCancelled (199) when the user cancelled or a file dialog was open.
PageReport PublishDotsPage(const PageHooks& hooks);
// Ctrl-click on the memory centre: the folder, then the rewrite. Does
// nothing while a refresh runs (ExportBusy).
PageReport RefreshPresetThumbnails(const PageHooks& hooks);
// gExportBusy (host/DialogFlags.h): set while a thumbnail refresh runs (the
// dialog ignores OK and Cancel then).
bool ExportBusy();

// Opens a page in the desktop's default browser: xdg-open started directly
// (no shell) with the page's absolute path; does not wait for the browser.
// False when it could not be started.
bool OpenInDesktopBrowser(const char* pagePath);

// ---------------------------------------------------------------------------
// Headless: pages a scripted run asks for (the descriptor's page keys),
// made after its final render.

struct PageRequests {
  bool presetsPage = false;
  char presetsFolder[kPathBytes] = {};
  char presetsPagePath[kPathBytes] = {};
  int32_t columns = kPresetsPageColumns;
  bool dotsPage = false;
  char dotsPagePath[kPathBytes] = {};
  bool refreshThumbnails = false;
  char refreshFolder[kPathBytes] = {};
};
void RequestPagesAfterRender(const PageRequests& requests);
void ForgetPageRequests();
// Makes the requested pages (presets page, dots page, then the refresh);
// answers 0 or the first failing PageResult. No browser is opened.
int32_t PagesAfterRender();
