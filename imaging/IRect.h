// Rectangles inside the filter: top, left, bottom, right; bottom and right
// exclusive. Its own header, so that image operations, the host services and
// the run steps can name a rectangle without the working state.
#pragma once

#include <cstdint>

struct IRect {
  int32_t top, left, bottom, right;
};
