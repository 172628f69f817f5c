#include "render/OfflineProgress.h"

namespace {
OfflineProgressHook gOfflineProgressHook = nullptr;
}

void SetOfflineProgressHook(OfflineProgressHook hook) { gOfflineProgressHook = hook; }

void ReportOfflineProgress(int32_t permille) {
  if (gOfflineProgressHook) gOfflineProgressHook(permille);
}
