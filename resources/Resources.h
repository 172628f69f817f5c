// The plug-in's resource table: property list, terminology, templates, pictures.
#pragma once

#include "platform/PluginApi.h"

const PluginResource* NuvraResources(int32* count);
// The resource of a type and id, or null.
const PluginResource* FindResource(uint32_t type, int32_t id);
// A resource by type and name (dialog templates), or null.
const PluginResource* FindNamedResource(uint32_t type, const char* name);
