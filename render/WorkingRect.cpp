#include "render/WorkingRect.h"

IRect gWorkingRect = {0, 0, 0, 0};

void UpdateWorkingSize(PluginGlobals& g) {
  g.workingWidth = gWorkingRect.right - gWorkingRect.left;
  g.workingHeight = gWorkingRect.bottom - gWorkingRect.top;
  g.workingBounds[0] = 0;
  g.workingBounds[1] = g.workingHeight - 1;
  g.workingBounds[2] = 0;
  g.workingBounds[3] = g.workingWidth - 1;
}
