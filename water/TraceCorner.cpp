#include "water/TraceCorner.h"

#include <cstring>

#include "imaging/TiledImage.h"
#include "render/TileJob.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/SpinFrame.h"
#include "water/TraceFlat.h"
#include "water/TraceWave.h"

void TraceCorner(float x, float y, RenderContext& ctx, PixelRecord& record, const TileJob& job,
                 uint32_t seed) {
  // Sample position to full-size image pixels, then to the 0..1 range.
  const TiledImage& image = *job.sourceImage;
  float xs = float(ctx.previewScale) * x + float(ctx.panX) + 0.5f;
  float ys = float(ctx.previewScale) * y + float(ctx.panY) + 0.5f;
  float xn = (2 * xs + 1) * image.aspect[2];
  float yn = (2 * ys + 1) * image.aspect[3];

  std::memset(&record, 0, sizeof record);  // grids may come from uncleared memory
  record.seed = seed;
  record.kind = kRecordUntraced;
  record.sampleX = -1;
  record.sampleY = -1;

  Vec2d s = MapToSpinFrame(xn, yn, ctx);
  record.spinPos[0] = s.u;
  record.spinPos[1] = s.v;
  if (ctx.renderStyle == 2)
    TraceWave(s.u, s.v, ctx, record);
  else
    TraceFlat(float(s.u), float(s.v), ctx, record);

  bool inside = record.sampleX >= 0 && record.sampleX <= 1 && record.sampleY >= 0 &&
                record.sampleY <= 1;
  record.outside = inside ? 0 : 1;
}
