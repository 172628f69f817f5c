#include "imaging/MipBuild.h"
#include "imaging/SampleBilinear.h"
#include "imaging/TiledImagePixel.h"
#include "imaging/TiledImageTexel.h"

namespace {

// The 6 x 6 mip kernel, rows top to bottom.
constexpr int32_t kKernel[6][6] = {
    {0, 1, 4, 4, 1, 0},      {1, 16, 64, 64, 16, 1}, {4, 64, 256, 256, 64, 4},
    {4, 64, 256, 256, 64, 4}, {1, 16, 64, 64, 16, 1}, {0, 1, 4, 4, 1, 0},
};

}  // namespace

void BuildMipLevelSmooth(TiledImage* image, int32_t sourceLevel, IRect rect,
                         int32_t destinationLevel) {
  if (!HasLevel(image, sourceLevel) || !HasLevel(image, destinationLevel)) return;
  const int32_t w = image->width[destinationLevel], h = image->height[destinationLevel];
  const int32_t left = ClampInt(rect.left, 0, w), right = ClampInt(rect.right, 0, w);
  const int32_t top = ClampInt(rect.top, 0, h), bottom = ClampInt(rect.bottom, 0, h);
  const float iw = image->invWidth[destinationLevel], ih = image->invHeight[destinationLevel];
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int e = 0; e < 6; ++e) {
        const float v = (float(y) + 0.5f * float(e) - 0.75f) * ih;
        for (int d = 0; d < 6; ++d) {
          const int32_t weight = kKernel[e][d];
          if (!weight) continue;
          const float u = (float(x) + 0.5f * float(d) - 0.75f) * iw;
          float s[4];
          SampleBilinear(u, v, image, sourceLevel, s);
          for (int c = 0; c < 4; ++c) sum[c] += float(weight) * s[c];
        }
      }
      float px[4];
      for (int c = 0; c < 3; ++c) px[c] = ClampFloat(sum[c] * 0.0006097561f, 0.0f, 65535.0f);
      px[3] = ClampFloat(sum[3] * 0.0006097561f, 0.0f, 1.0f);
      WritePixel(x, y, image, destinationLevel, px);
    }
  }
}
