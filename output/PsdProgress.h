// Progress of a PSD export and the windows of its flow. The windows (the
// size dialog, the save dialog and the progress window) belong to the dialog
// layer, which installs them here; until it does, every hook is null.
#pragma once

#include <cstdint>

#include "host/PluginGlobals.h"

struct PsdDialogHooks {
  // Runs the size dialog modally over the globals (it edits psdSizeChoice,
  // psdWidth and psdHeight); 1 for OK, anything else when cancelled or when
  // the dialog was already open (it is then brought to the top).
  int32_t (*runSizeDialog)(PluginGlobals* globals);
  // Runs the save dialog for PSD files, starting in folder and updating it;
  // path (260 bytes) holds the default name and receives the chosen path.
  // False when cancelled or when a file dialog is already open.
  bool (*choosePsdPath)(char* path, char* folder);
  // Runs the progress window modally; on its first tick it runs
  // WritePsdFile on the working block's pendingOutput. False (nothing run)
  // when the window is already open; it is then brought to the top.
  bool (*runProgressWindow)();
  // Shows a percentage text ("42%") in the open progress window and brings
  // it to the top; null while no progress window is open.
  void (*showProgressText)(const char* text);
};
extern PsdDialogHooks gPsdDialogs;

// The offline render's progress (0..1000 of the layer being rendered): the
// progress window's percentage of whole layers when the window is open,
// else the host's progress bar.
void ShowPsdProgress(int32_t thousandths);
