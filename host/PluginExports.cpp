// The two symbols the plug-in exports: the entry point and its resources.
#include "host/PluginMain.h"
#include "platform/PluginApi.h"
#include "resources/Resources.h"

extern "C" __attribute__((visibility("default"))) void PluginMain(int16 selector, void* record,
                                                                  intptr_t* data, int16* result) {
  NuvraPluginMain(selector, record, data, result);
}

extern "C" __attribute__((visibility("default"))) const PluginResource* PluginResources(
    int32* count) {
  return NuvraResources(count);
}
