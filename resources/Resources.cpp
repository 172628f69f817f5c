#include "resources/Resources.h"

#include <cstring>

#include "resources/ResourceTable.h"

const PluginResource* NuvraResources(int32* count) {
  if (count) *count = int32(ResourceTableSize());
  return ResourceTable();
}

const PluginResource* FindResource(uint32_t type, int32_t id) {
  const PluginResource* t = ResourceTable();
  for (size_t i = 0; i < ResourceTableSize(); ++i)
    if (t[i].type == type && t[i].id == id) return &t[i];
  return nullptr;
}

const PluginResource* FindNamedResource(uint32_t type, const char* name) {
  const PluginResource* t = ResourceTable();
  for (size_t i = 0; i < ResourceTableSize(); ++i)
    if (t[i].type == type && t[i].name && name && std::strcmp(t[i].name, name) == 0) return &t[i];
  return nullptr;
}
