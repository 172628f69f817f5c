// The About box, the information box, the file dialogs of the presets with
// their preview panel, and closing whatever is still open when the main
// dialog ends.
#pragma once

#include <cstdint>

#include "host/PluginGlobals.h"
#include "platform/Window.h"
#include "settings/PresetFiles.h"

// The maker's web address (the About box's button opens it).
extern const char kMakerAddress[];

intptr_t AboutBoxProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t InfoBoxProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Shows the box over `owner` unless it is open already (then it comes to the top).
void ShowAboutBox(Window owner);
void ShowInfoBox(Window owner);
// Asks every secondary window still open to close and clears its flag.
void CloseSecondaryWindows();
// Places a dialog over its owner (or the screen): centred across, a third down, kept on the screen.
void PlaceDialog(Window dialog, Window owner);

// The filters of the file dialogs.
enum FileFilter : int32_t {
  kFilterBitmap = 0,
  kFilterPresets = 1,
  kFilterPsd = 2,
  kFilterHtml = 3,
  kFilterLDraw = 4,
  kFilterAll = 5,
  kFilterWavefront = 6,
  kFilterImages = 7,
};
// The open and save dialogs: `file` (260 bytes) receives the chosen path;
// `folder` (260 bytes) is where the dialog starts and, when `title` is
// given, afterwards holds the chosen file's folder with a trailing '/'.
// The open dialog of the presets shows the selected preset's thumbnail.
// 1 when the user confirmed, 0 when cancelled (buffers unchanged) or when
// a file dialog is already open.
int32_t OpenFileDialog(char* file, char* title, char* folder, int32_t filter, const char* caption,
                       PluginGlobals* globals);
int32_t SaveFileDialog(char* file, char* title, char* folder, int32_t filter, const char* caption);
// Whether a file dialog is open (the HTML export opens no other).
bool FileDialogOpen();
// The preset panel of the open file dialog while it is open (else null).
Window PresetPanelWindow();

// The file dialogs behind Load and Save of the presets.
PresetDialogAnswer PresetDialog(PluginGlobals* globals, PresetDialogRequest* request);
