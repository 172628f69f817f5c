#include "ui/UserInterface.h"

#include <cstring>

#include "host/ModalDialog.h"
#include "platform/Window.h"
#include "render/RenderDrivers.h"
#include "resources/Resources.h"
#include "settings/PresetFiles.h"
#include "ui/MainDialog.h"
#include "ui/SecondaryDialogs.h"

namespace {

struct NamedProc {
  const char* name;
  WindowProc proc;
};
// The dialogs whose procedure the plug-in's entry names only by template.
constexpr NamedProc kProcs[] = {
    {"DISSOLVESANSPARAM", MainDialogProc},
    {"ABOUTBOX", AboutBoxProc},
    {"KESTO_INFO_BOX", InfoBoxProc},
};

bool gInstalled = false;

}  // namespace

int32_t RunPluginDialog(void*, const char* templateName, void* owner,
                        intptr_t (*proc)(void*, uint32_t, uintptr_t, intptr_t), intptr_t parameter) {
  if (!templateName) return -1;
  const PluginResource* r = FindNamedResource(kDialogResourceType, templateName);
  if (!r || !r->data) return -1;
  if (!proc)
    for (const NamedProc& p : kProcs)
      if (std::strcmp(p.name, templateName) == 0) proc = p.proc;
  if (!proc) return -1;
  return RunModalDialog(static_cast<const DialogTemplate*>(r->data), owner, proc, parameter);
}

void InstallUserInterface() {
  if (gInstalled) return;
  gInstalled = true;
  SetModalDialogRunner(RunPluginDialog);
  SetPresetDialogProc(PresetDialog);
  SetPreviewCursorHooks(BeginWaitCursor, EndWaitCursor);
}
