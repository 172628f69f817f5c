// Process-wide flags of the dialogs of one run.
#pragma once

extern void* gDialogWindow;  // the main dialog while it is open
extern bool gExportBusy;     // a thumbnail refresh of a preset folder is running
extern bool gAboutOpen;      // the About box is open
extern bool gInfoOpen;       // the information box is open

void ClearDialogFlags();
