#include "render/WorkingRect.h"

IRect workingRect = {0, 0, 0, 0};

void UpdateWorkingSize(PluginGlobals& g) {
  g.workingWidth = workingRect.right - workingRect.left;
  g.workingHeight = workingRect.bottom - workingRect.top;
  g.workingBounds[0] = 0;
  g.workingBounds[1] = g.workingHeight - 1;
  g.workingBounds[2] = 0;
  g.workingBounds[3] = g.workingWidth - 1;
}
