// The descriptor reader: bytes of the host's stored descriptor form, read
// back by the host and handed through the host's descriptor suites to the
// plug-in's scripting reader, whose settings are then recorded into a new
// descriptor (the integer mirrors, the fixed-point and float conversions).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Descriptors.h"
#include "app/FilterSession.h"
#include "app/HostImage.h"
#include "fuzz/FuzzSupport.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "host/ScriptParams.h"
#include "settings/ParamBlock.h"

namespace {

constexpr int16_t kReadAndRecord = 100;  // a selector of this harness's own

// The real entry point for the host's selectors; kReadAndRecord reads the
// descriptor as Start does and records the settings as Finish does.
void Entry(int16 selector, void* record, intptr_t* data, int16* result) {
  if (selector != kReadAndRecord) {
    NuvraPluginMain(selector, record, data, result);
    return;
  }
  gFilterRecord = static_cast<FilterRecord*>(record);
  gData = data;
  gResult = result;
  LockHandles();
  if (gParams && gGlobals) {
    ReadScriptParams();
    WriteScriptParams();
  }
  UnlockHandles();
  gFilterRecord = nullptr;
  gData = nullptr;
  gResult = nullptr;
}

struct State {
  LoadedPlugin plugin;
  HostImage image;
  State() {
    plugin.path = "Nuvra (linked in)";
    plugin.main = &Entry;
    plugin.resources = fuzz::StaticPlugin().resources;
    plugin.resourceCount = fuzz::StaticPlugin().resourceCount;
    image.width = 4;
    image.height = 4;
    image.colorPlanes = 3;
    image.depth = 8;
    std::string error;
    if (!AllocateHostImage(image, &error)) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Preset paths in a descriptor are read; settings never go to the user's folder.
  if (!std::getenv("NUVRA_SETTINGS_DIR")) {
    static char folder[] = "/tmp/nuvra-fuzz-settings-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    setenv("NUVRA_SETTINGS_DIR", folder, 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State* state = new State;
  Descriptor descriptor;
  if (!DeserializeDescriptor(data, size, &descriptor)) return 0;
  // What the host reads it stores again in a form that reads back the same.
  const std::vector<uint8_t> stored = SerializeDescriptor(descriptor);
  Descriptor again;
  if (!DeserializeDescriptor(stored.data(), stored.size(), &again) ||
      SerializeDescriptor(again) != stored)
    __builtin_trap();
  FilterSession session(state->plugin, state->image, nullptr, SessionSetup{});
  if (session.Call(filterSelectorParameters) != 0) __builtin_trap();
  if (session.Call(filterSelectorPrepare) != 0) __builtin_trap();
  session.PassDescriptor(descriptor, plugInDialogDontDisplay);
  session.Call(kReadAndRecord);
  Descriptor recorded;
  if (!session.ReturnedDescriptor(&recorded)) __builtin_trap();
  // Release what the plug-in keeps between calls, as a host does at quit.
  HandleTable& handles = session.State().handles;
  if (session.Record().parameters) handles.Dispose(session.Record().parameters);
  if (session.DataSlot()) handles.Dispose(reinterpret_cast<Handle>(session.DataSlot()));
  return 0;
}
