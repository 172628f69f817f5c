// The host's scripting descriptor suites: readers that hand out the items of a
// descriptor handle in order, writers that collect items into a new handle.
#pragma once

#include "platform/PluginApi.h"

// Fills both tables (version 0, 18 and 16 procedures, all present).
void FillDescriptorProcs(ReadDescriptorProcs& read, WriteDescriptorProcs& write);

// Conventions of the generic procedures, whose last argument is untyped:
// - getText, getAlias: a Handle* that receives a new handle holding the
//   characters (no terminating zero; the plug-in disposes of it);
//   putText, putAlias: a Handle holding the characters.
// - getString: an unsigned char[256] receiving a Pascal string; putString: a
//   Pascal string.
// - getCount, getPinnedInteger: an int32*; getPinnedFloat,
//   getPinnedUnitFloat: a double*; putCount: a const int32*.
// - class, reference and object values are not supported (-30900).
