// The launcher every dialog of the filter goes through.
#pragma once

#include "host/HostServices.h"

// Installs the dialog runner. Until one is installed the first dialog
// installs the plug-in's user interface (whose runner shows the templates
// of the resource table); a null runner makes every ShowModalDialog
// answer -1.
using ModalDialogRunner = int32_t (*)(void* module, const char* templateName, void* owner,
                                      DialogProc proc, intptr_t parameter);
void SetModalDialogRunner(ModalDialogRunner runner);
