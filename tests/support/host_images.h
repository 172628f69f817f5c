// Host images made in tests: the layout set and the pixel store sized, every
// element zero, ready for a test's own pattern.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/HostImage.h"

namespace testsupport {

// A width x height image of 1 (gray) or 3 (RGB) colour planes, a transparency
// plane when `alpha`, at 8, 16 or 32 bits. A layout the host does not take
// fails the test and gives an image without pixels.
inline HostImage BlankHostImage(int32_t width, int32_t height, int32_t colorPlanes, bool alpha,
                                int32_t depth) {
  HostImage img;
  img.width = width;
  img.height = height;
  img.colorPlanes = colorPlanes;
  img.hasAlpha = alpha;
  img.depth = depth;
  std::string error;
  EXPECT_TRUE(AllocateHostImage(img, &error)) << error;
  return img;
}

}  // namespace testsupport
