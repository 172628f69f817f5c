#include "water/ClassifyCorners.h"

#include "water/ShadePixel.h"

int ClassifyCorners(const PixelShade& shade) {
  const int a = shade.cornerClass[kCornerTopLeft];
  const int b = shade.cornerClass[kCornerTopRight];
  const int c = shade.cornerClass[kCornerBottomLeft];
  const int d = shade.cornerClass[kCornerBottomRight];
  if (a == b && b == c && c == d) return 0;
  if (a == b && c == d) return 1;  // a != c here
  if (a == c && b == d) return 2;  // a != b here
  if (b == c && c == d) return 3;
  if (a == c && c == d) return 4;
  if (a == b && b == d) return 5;
  if (a == b && b == c) return 6;
  return 7;
}
