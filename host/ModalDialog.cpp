#include "host/ModalDialog.h"

namespace {
ModalDialogRunner gRunner = nullptr;
}

void SetModalDialogRunner(ModalDialogRunner runner) { gRunner = runner; }

int32_t ShowModalDialog(void* module, const char* templateName, void* owner, DialogProc proc,
                        intptr_t parameter) {
  if (!gRunner || !templateName) return -1;
  return gRunner(module, templateName, owner, proc, parameter);
}
