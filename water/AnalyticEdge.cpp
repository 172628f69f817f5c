#include "water/AnalyticEdge.h"

#include "water/BlendCoverage.h"
#include "water/FindCrossing.h"
#include "water/ShadePixel.h"
#include "water/Supersample.h"

namespace {

struct EdgePoint {
  float x, y;
};

}  // namespace

bool AnalyticEdge(int32_t x, int32_t y, RenderContext& ctx, const ShadeSetup& setup,
                  PixelShade& out) {
  const int32_t a = out.cornerClass[kCornerTopLeft];
  const int32_t b = out.cornerClass[kCornerTopRight];
  const int32_t c = out.cornerClass[kCornerBottomLeft];
  const int32_t d = out.cornerClass[kCornerBottomRight];

  // Two crossings of one case share a pixel corner: its class is traced once.
  float t1 = 0.0f, t2 = 0.0f, at[2];
  CrossingEnds e1, e2;
  auto cross = [&](float px, float py, float qx, float qy, int32_t ca, int32_t cb, float& t,
                   CrossingEnds& ends) {
    const float p[2] = {px, py}, q[2] = {qx, qy};
    return FindCrossing(x, y, p, q, ca, cb, ctx, t, at, ends);
  };

  EdgePoint s1, s2;
  float w;
  switch (out.edgeCase) {
    case 1:  // across: the edge meets the vertical midline
      if (!cross(0.5f, 0.0f, 0.5f, 1.0f, a, c, t1, e1)) return false;
      s1 = {0.5f, 0.0f};
      s2 = {0.5f, 1.0f};
      w = 1.0f - t1;
      break;
    case 2:  // down: the edge meets the horizontal midline
      if (!cross(0.0f, 0.5f, 1.0f, 0.5f, a, b, t1, e1)) return false;
      s1 = {0.0f, 0.5f};
      s2 = {1.0f, 0.5f};
      w = 1.0f - t1;
      break;
    case 3:  // top-left corner cut off
      if (!cross(0.0f, 0.0f, 1.0f, 0.0f, a, b, t1, e1)) return false;
      e2.p = e1.p;  // (0, 0)
      if (!cross(0.0f, 0.0f, 0.0f, 1.0f, a, c, t2, e2)) return false;
      s1 = {1.0f, 1.0f};
      s2 = {0.0f, 0.0f};
      w = t1 * 0.5f * t2;
      break;
    case 4:  // top-right corner cut off
      if (!cross(0.0f, 0.0f, 1.0f, 0.0f, a, b, t1, e1)) return false;
      e2.p = e1.q;  // (1, 0)
      if (!cross(1.0f, 0.0f, 1.0f, 1.0f, b, d, t2, e2)) return false;
      s1 = {0.0f, 1.0f};
      s2 = {1.0f, 0.0f};
      w = (1.0f - t1) * 0.5f * t2;
      break;
    case 5:  // bottom-left corner cut off
      if (!cross(0.0f, 1.0f, 1.0f, 1.0f, c, d, t1, e1)) return false;
      e2.q = e1.p;  // (0, 1)
      if (!cross(0.0f, 0.0f, 0.0f, 1.0f, a, c, t2, e2)) return false;
      s1 = {1.0f, 0.0f};
      s2 = {0.0f, 1.0f};
      w = (1.0f - t2) * (t1 * 0.5f);
      break;
    case 6:  // bottom-right corner cut off
      if (!cross(0.0f, 1.0f, 1.0f, 1.0f, c, d, t1, e1)) return false;
      e2.q = e1.q;  // (1, 1)
      if (!cross(1.0f, 0.0f, 1.0f, 1.0f, b, d, t2, e2)) return false;
      s1 = {0.0f, 0.0f};
      s2 = {1.0f, 1.0f};
      w = (1.0f - t1) * 0.5f * (1.0f - t2);
      break;
    default:
      return false;
  }

  PixelShade first = out, second = out;
  first.waterSamples = second.waterSamples = 0;
  Supersample(x, y, s1.x, s1.y, ctx, setup, kSuperSingle, first);
  Supersample(x, y, s2.x, s2.y, ctx, setup, kSuperSingle, second);
  BlendCoverage(first.colour, second.colour, w, out.colour);
  out.waterSamples += first.waterSamples + second.waterSamples;
  out.sampleCount = 2;
  return true;
}
