// Progress of an offline render (render target 2), shown by whoever renders
// offline (the PSD writer's progress window). Called on the calling thread.
#pragma once

#include <cstdint>

using OfflineProgressHook = void (*)(int32_t permille);

// Installs the hook (null removes it).
void SetOfflineProgressHook(OfflineProgressHook hook);
// Passes 0..1000 to the hook, when there is one.
void ReportOfflineProgress(int32_t permille);
