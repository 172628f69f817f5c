// The limit on the spread of a reflection.
#pragma once

struct PixelRecord;

// Scales both footprint axes down so that the longer is at most 0.45 image
// units long.
void ClampFootprint(PixelRecord& record);
