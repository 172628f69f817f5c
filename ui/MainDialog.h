// The main dialog: its procedure, the refresh of the preview after a
// change, and the undo snapshot a change leaves.
#pragma once

#include <cstdint>

#include "platform/Window.h"

intptr_t MainDialogProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Controls to settings, a new preview under the wait cursor, and onto the screen.
void RefreshPreview(Window dialog);
// Controls to settings, then the undo snapshot the command `id` calls for.
void RecordChange(int32_t id);

// How a command is recorded for undo.
enum class UndoMode { none, plain, file };
UndoMode UndoModeOf(int32_t id);

// How many previews the open dialog has rendered (for the host's tests and figures).
int32_t PreviewRenderCount();

// The square at the middle of the preview, copied into the display
// thumbnail that the preset and memory-dot stores keep (nothing without a
// preview or pixel display).
void TakeThumbnailSnapshot();
