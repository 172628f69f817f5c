#include "host/DialogFlags.h"

void* gDialogWindow = nullptr;
bool gExportBusy = false;
bool gAboutOpen = false;
bool gInfoOpen = false;

void ClearDialogFlags() {
  gDialogWindow = nullptr;
  gExportBusy = false;
}
