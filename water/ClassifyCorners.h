// The pattern of the four corner classes of a pixel.
#pragma once

struct PixelShade;

// 0 all corners alike; 1 an edge from left to right; 2 an edge from top to
// bottom; 3..6 the top-left, top-right, bottom-left or bottom-right corner
// cut off; 7 anything else (diagonal splits, three or four classes).
int ClassifyCorners(const PixelShade& shade);
