// The launcher every dialog of the filter goes through.
#pragma once

#include "host/HostServices.h"

// Installs the window layer's dialog runner; until one is installed no
// dialog can be created and ShowModalDialog answers -1.
using ModalDialogRunner = int32_t (*)(void* module, const char* templateName, void* owner,
                                      DialogProc proc, intptr_t parameter);
void SetModalDialogRunner(ModalDialogRunner runner);
