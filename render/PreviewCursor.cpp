#include "render/PreviewCursor.h"

// No window layer draws a cursor yet.
void ShowWaitCursor() {}
void ShowArrowCursor() {}
