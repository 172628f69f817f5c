#include "imaging/SampleBilinear.h"

#include <cmath>

#include "imaging/SampleRemap.h"
#include "imaging/TiledImagePixel.h"
#include "imaging/TiledImageTexel.h"

void SampleBilinear(float u, float v, const TiledImage* image, int32_t level, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!HasLevel(image, level)) return;
  const float du = image->invWidth[level], dv = image->invHeight[level];
  const float su = image->scaleU[level], sv = image->scaleV[level];
  float cu[4] = {u, u + du, u, u + du};
  float cv[4] = {v, v, v + dv, v + dv};
  float p[4][4];
  for (int i = 0; i < 4; ++i) {
    float lod = float(level);
    const int32_t flags = RemapCoordinates(cu[i], cv[i], lod, image->addressMode, image);
    if (flags & kRemapNoSample) {
      p[i][0] = p[i][1] = p[i][2] = p[i][3] = 0.0f;
      continue;
    }
    ReadPixel(TruncToInt32(cu[i] * su - 0.5f), TruncToInt32(cv[i] * sv - 0.5f), image, level, p[i]);
  }
  const float fx = cu[0] * su - 0.5f, fy = cv[0] * sv - 0.5f;
  const float wx = fx - std::trunc(fx), wy = fy - std::trunc(fy);
  for (int c = 0; c < 4; ++c) {
    const float top = p[0][c] + (p[1][c] - p[0][c]) * wx;
    const float bottom = p[2][c] + (p[3][c] - p[2][c]) * wx;
    out[c] = top + (bottom - top) * wy;
  }
}
