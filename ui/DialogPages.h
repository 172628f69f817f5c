// The main dialog's page commands: the presets page (button 40), the page of
// the memory dots (a right click on the memory centre) and the thumbnail
// refresh of a preset folder (Ctrl-click on the centre), each through the
// dialog's file dialogs, wait cursor, preview and the desktop's browser.
#pragma once

#include "platform/Window.h"
#include "ui/PublishPages.h"

void PresetsPageCommand(Window dialog);
void DotsPageCommand(Window dialog);
// True when the preview must be rendered again (the settings came back
// from their parking slot after the rewrite).
bool RefreshThumbnailsCommand(Window dialog);
