#include "host/ModalDialog.h"

#include "ui/UserInterface.h"

namespace {
ModalDialogRunner gRunner = nullptr;
bool gRunnerChosen = false;
}  // namespace

void SetModalDialogRunner(ModalDialogRunner runner) {
  gRunner = runner;
  gRunnerChosen = true;
}

int32_t ShowModalDialog(void* module, const char* templateName, void* owner, DialogProc proc,
                        intptr_t parameter) {
  // The plug-in's own dialogs unless a runner was installed before.
  if (!gRunnerChosen) InstallUserInterface();
  if (!gRunner || !templateName) return -1;
  return gRunner(module, templateName, owner, proc, parameter);
}
