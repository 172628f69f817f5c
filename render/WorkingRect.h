// The rectangle that render jobs cover and that host requests are built
// from. Prepare sets it to the filter rectangle; the render drivers point it
// at their target for the length of one render and put it back afterwards.
#pragma once

#include "host/PluginGlobals.h"

extern IRect gWorkingRect;

// Recomputes workingWidth, workingHeight and workingBounds from gWorkingRect.
void UpdateWorkingSize(PluginGlobals& g);
