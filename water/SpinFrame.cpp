#include "water/SpinFrame.h"

Vec2d MapToSpinFrame(double xn, double yn, const RenderContext& ctx) {
  double dx = xn - 0.5;
  double dy = ctx.aspect * (yn - 0.5);
  return {dx * ctx.spinMatrix[0][0] + dy * ctx.spinMatrix[1][0],
          dx * ctx.spinMatrix[0][1] + dy * ctx.spinMatrix[1][1]};
}

ImagePoint ToImage(double u, double v, const RenderContext& ctx) {
  return {u * ctx.unspinMatrix[0][0] + v * ctx.unspinMatrix[1][0] + 0.5,
          (u * ctx.unspinMatrix[0][1] + v * ctx.unspinMatrix[1][1]) / ctx.aspect + 0.5};
}
