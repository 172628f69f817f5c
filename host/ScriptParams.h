// Scripting parameters: the host's descriptor read into gParams at Start and
// the settings written into a new descriptor at Finish.
#pragma once

#include <cstdint>

#include "platform/PluginApi.h"

// The host's descriptor procs are usable: parameters version 0, read and
// write tables of version 0 with at least 18 and 16 entries and the procs
// the filter calls present.
bool DescriptorProcsUsable(const PIDescriptorParameters* parameters);

// Start: unless the host is "PSP8"/"PSP9" or the procs are unusable, reads
// the descriptor (when there is one) into gParams over the default look,
// releases it, and sets gGlobals->showDialog from the play mode.
void ReadScriptParams();
// Finish: writes gParams into a new descriptor, releases the old one and
// sets the record mode to optional. Answers the first error of the host's
// put procs (0 when the procs are unusable or the writer cannot be opened).
OSErr WriteScriptParams();
