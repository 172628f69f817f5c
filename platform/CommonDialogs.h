// The common dialogs of the window layer: choosing a file to open or save,
// choosing a colour, and opening a web address in the desktop's browser.
#pragma once

#include <cstdint>

#include "platform/Window.h"

// An extension panel of the open dialog: a dialog template placed beside the
// standard controls, and a procedure told whenever the selection changes.
struct FilePanel {
  const DialogTemplate* panelTemplate;
  // Called with the panel's window once it exists, then with every change of
  // the selected path, and to paint the panel (path null).
  void (*selectionChanged)(Window panel, const char* path, void* context);
  void* context;
};

struct FileDialogRequest {
  Window owner = nullptr;
  bool save = false;
  const char* title = nullptr;
  const char* filterDescription = nullptr;  // "Nuvra presets (*.q8r)"
  const char* filterPattern = nullptr;      // "*.q8r", patterns separated by ';'
  const char* defaultExtension = nullptr;   // "q8r", or null
  const char* startFolder = nullptr;        // may be empty
  const char* defaultName = nullptr;        // save: the suggested file name
  const FilePanel* panel = nullptr;         // open only
};

// Runs the dialog: the open dialog accepts only an existing file, the save
// dialog asks before replacing one; neither offers read-only opening. True
// with the chosen path (cut to capacity) when the user confirmed.
bool RunFileDialog(const FileDialogRequest& request, char* path, int32_t capacity);

// The colour dialog with the colour preselected (0x00BBGGRR) and the
// process's 16 custom colours; true with the chosen colour on OK.
bool ChooseColourDialog(Window owner, uint32_t* colour);
// The 16 custom colours (kept as long as the plug-in is loaded).
uint32_t* CustomColours();

// Opens the address in the desktop's default browser (no shell involved);
// false when no browser could be asked.
bool OpenAddress(const char* address);
