#include "water/PreviewOverlays.h"

#include <cmath>
#include <cstdlib>

#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/TraceJobGrid.h"

namespace {

// Lays the colour m with opacity a over colour.
inline void Over(float mr, float mg, float mb, float a, float colour[4]) {
  if (!(a > 0.0f)) return;
  const float alpha = colour[3];
  const float k = a / (a + alpha - a * alpha);
  colour[0] += (mr - colour[0]) * k;
  colour[1] += (mg - colour[1]) * k;
  colour[2] += (mb - colour[2]) * k;
  colour[3] = (1.0f - alpha) * a + alpha;
}

// A dashed line at v = linePos, smoothly faded over one preview pixel.
inline void DashedLine(double v, float linePos, float z, double dash, float mr, float mg,
                       float mb, float colour[4]) {
  const double d = std::fabs(v - linePos) * z * 0.5;
  if (d < 1.0) {
    const float a = static_cast<float>((1.0 - (3.0 - 2.0 * d) * d * d) * dash);
    Over(mr, mg, mb, a, colour);
  }
}

}  // namespace

void DrawPreviewOverlays(int32_t x, int32_t y, const RenderContext& ctx, float colour[4]) {
  const PixelRecord* r = GridRecord(ctx, x, y);
  if (r == nullptr) return;
  const double u = r->spinPos[0];
  const double v = r->spinPos[1];

  const float z = ctx.width / static_cast<float>(ctx.previewScale);
  double dash = (std::sin(z * u * 0.5) - 0.5) * 2.0;
  if (dash < 0.0) dash = 0.0;
  if (dash > 1.0) dash = 1.0;
  DashedLine(v, ctx.horizonPos, z, dash, 1.0f, 0.0f, 1.0f, colour);
  DashedLine(v, ctx.offsetPos, z, dash, 0.0f, 1.0f, 0.0f, colour);

  const int32_t dx = std::abs(x - ctx.centreMarkX);
  const int32_t dy = std::abs(y - ctx.centreMarkY);
  if ((dy < 1 && dx < 6) || (dy < 6 && dx < 1))
    Over(1.0f, 1.0f, 1.0f, 0.75f, colour);
  else if ((dy < 2 && dx < 7) || (dy < 7 && dx < 2))
    Over(0.0f, 0.0f, 0.0f, 0.75f, colour);
}
