// The windows of the PSD output: the size dialog (CHOOSEPSDWITHSIZE), the
// save dialog of PSD files and the progress window (MONDO_PROGRESS) that
// writes the file on its first timer tick and shows how far the render is.
#pragma once

#include <cstdint>

#include "platform/Window.h"

// Hands the windows to the PSD output (gPsdDialogs) while the main dialog is
// open, and takes them back.
void InstallPsdDialogs();
void RemovePsdDialogs();

// The size dialog's and the progress window's procedures.
intptr_t PsdSizeProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t PsdProgressProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Asks the size dialog and the progress window to close when they are open.
void ClosePsdWindows();
