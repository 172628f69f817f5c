// Connects the dialogs to the rest of the plug-in: the dialog launcher, the
// preset file dialogs and the preview's wait cursor.
#pragma once

#include <cstdint>

// Installs the seams once (later calls do nothing).
void InstallUserInterface();

// The launcher behind ShowModalDialog: the template of that name from the
// resources, with its own dialog procedure when none is given.
int32_t RunPluginDialog(void* module, const char* templateName, void* owner,
                        intptr_t (*proc)(void*, uint32_t, uintptr_t, intptr_t), intptr_t parameter);
