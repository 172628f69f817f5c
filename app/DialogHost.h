// The host's side of the plug-in's dialog: the application object and the
// display, drawing the pixels the plug-in asks to display into the
// plug-in's window, the colour picker, and the scripted ways through the
// dialog (a picture of it, OK or Cancel once the first preview is shown).
#pragma once

#include <functional>
#include <string>

#include "platform/PluginApi.h"

enum class DialogScript {
  none,    // a person works the dialog
  accept,  // OK once the first preview is shown
  cancel,  // Cancel once the first preview is shown
  shot,    // a picture of the whole dialog once the first preview is shown, then Cancel
};

struct DialogHostSetup {
  DialogScript script = DialogScript::none;
  std::string shotPath;    // for DialogScript::shot
  int32_t scale = 1;       // device pixels per layout pixel (1 or 2)
  bool offscreenWhenNoDisplay = false;
};

// Makes the host's QApplication (when there is none) for a run that shows
// the dialog; false with the message when no display can be opened.
bool StartDialogHost(const DialogHostSetup& setup, std::string* problem);
// Ends the scripted part of a run (the application object stays).
void StopDialogHost();
// Whether the scripted picture was written, and why not.
bool DialogShotWritten(std::string* problem);

// Called (from the application's event loop) once per run when the first
// preview has been put on screen; for tests that drive the dialog.
void SetFirstPreviewHook(std::function<void()> hook);

// The host's displayPixels: the pixel map as 24-bit rows handed to the
// plug-in's drawing context.
OSErr DisplayPixelsIntoContext(const PSPixelMap* source, const VRect* srcRect, int32 dstRow,
                               int32 dstCol, void* platformContext);
// The host's colour picker (colour services' choose-colour selector).
OSErr ChooseColourForPlugin(ColorServicesInfo* info);
