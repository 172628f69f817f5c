// Preset files (*.q8r) that the user names: Save and Load of the dialog, with
// the file dialog behind a seam that the user interface fills in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/ParamBlock.h"
#include "settings/SettingsWork.h"

struct PresetDialogRequest {
  bool save;                    // the save dialog, else the open dialog with the preview
  const char* defaultName;      // save: the default file name (name without its extension)
  const char* startFolder;      // presetPath
  char chosenPath[kPathBytes];  // out: the full path the user confirmed
};
// What a dialog-level operation answers when the user cancelled or a window
// was already busy.
constexpr int32_t kDialogCancelled = 199;

enum PresetDialogAnswer : int32_t {
  kPresetDialogCancelled = 0,
  kPresetDialogConfirmed = 1,
  kPresetDialogBusy = 2,  // a file dialog is already open
};
using PresetDialogProc = PresetDialogAnswer (*)(PluginGlobals* globals,
                                                PresetDialogRequest* request);
// Installed by the user interface; without one the dialog forms do nothing.
void SetPresetDialogProc(PresetDialogProc proc);

// Save: the file dialog, then the settings with thumbnail into the chosen
// file. 0 written, kDialogCancelled (or no dialog), writErr the file failed.
int32_t SavePreset(SettingsWork work);
// The same with the path given: name becomes the file's name, presetPath its
// folder; 0 or writErr.
int32_t SavePreset(SettingsWork work, const char* path);

// Load: the open dialog, then the default look and the file over it (when it
// opens). True when the user confirmed, also when the file cannot be read.
bool LoadPreset(SettingsWork work);
// The same with the path given (name and presetPath set as the dialog would);
// answers a SettingsReadResult.
int32_t LoadPreset(SettingsWork work, const char* path);
// The same, also putting into `reason` (capacity bytes, NUL-terminated) why
// the file was not loaded: "cannot be opened (No such file or directory)",
// "is not a settings file (it begins with 9999, not a version from 1 to 45)";
// empty when it was loaded (a file that ends early counts as loaded).
int32_t LoadPreset(SettingsWork work, const char* path, char* reason, size_t capacity);
