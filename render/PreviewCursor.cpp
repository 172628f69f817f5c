#include "render/PreviewCursor.h"

namespace {
void (*gWait)() = nullptr;
void (*gArrow)() = nullptr;
}  // namespace

void SetPreviewCursorHooks(void (*wait)(), void (*arrow)()) {
  gWait = wait;
  gArrow = arrow;
}

void ShowWaitCursor() {
  if (gWait) gWait();
}
void ShowArrowCursor() {
  if (gArrow) gArrow();
}
