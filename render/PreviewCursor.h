// The cursor a preview render shows while it runs. The window layer fills
// these in; without a window they do nothing.
#pragma once

void ShowWaitCursor();
void ShowArrowCursor();

// Installed by the user interface: what the two calls do.
void SetPreviewCursorHooks(void (*wait)(), void (*arrow)());
