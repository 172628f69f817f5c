// The table of every resource the plug-in carries.
#pragma once

#include <cstddef>

#include "platform/PluginApi.h"

const PluginResource* ResourceTable();
size_t ResourceTableSize();
