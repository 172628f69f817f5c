// The dialog templates of the plug-in: the main dialog, the About box, the
// information box, the preset panel of the open dialog, and the PSD size and
// progress dialogs.
#pragma once

#include "platform/DialogTemplate.h"
#include "platform/PluginApi.h"

// Resource type of dialog templates; a template resource's data is its
// DialogTemplate record and its name the template's name.
inline constexpr uint32 kDialogResourceType = FourCC("DLOG");

// The templates, for the resource table.
const DialogTemplate* const* DialogTemplates(int32_t* count);
// A template by name, or null.
const DialogTemplate* FindDialogTemplate(const char* name);
