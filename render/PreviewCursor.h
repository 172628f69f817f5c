// The cursor a preview render shows while it runs. The window layer fills
// these in; without a window they do nothing.
#pragma once

void ShowWaitCursor();
void ShowArrowCursor();
