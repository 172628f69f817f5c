#include "water/ShadeJob.h"

#include <cmath>
#include <cstring>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "render/TileJob.h"
#include "settings/ParamBlock.h"
#include "water/CentresAhead.h"
#include "water/FloatOutput.h"
#include "water/PixelRecord.h"
#include "water/PreviewOverlays.h"
#include "water/RenderContext.h"
#include "water/ShadePixel.h"
#include "water/ShadeSample.h"
#include "water/TraceJobGrid.h"

void ShadeJob(TileJob& job) {
  RenderContext* context = job.context;
  if (context == nullptr || context->records == nullptr || context->sourceImage == nullptr ||
      context->params == nullptr)
    return;
  RenderContext& ctx = *context;
  const ParamBlock& params = *ctx.params;
  const bool preview = params.renderTarget == 1;

  int mode = kShadeFinal;
  if (preview) mode = ctx.renderStyle == 2 ? kShadeWavePreview : kShadeFlatPreview;

  const WorkingBlock* working = job.globals != nullptr ? job.globals->workingBlock : nullptr;
  const ShadeSetup setup = PrepareShadeSetup(ctx, FloatOutput(params, gFilterRecord, working));

  const IRect& r = job.grid.jobRect;
  PixelShade shade;
  // The wave style's final pass traces pixel centres ahead, four at a time.
  CentresAhead ahead;
  ahead.y = INT32_MIN;
  ahead.lastX = INT32_MIN;
  ahead.count = 0;
  const bool traceAhead = mode == kShadeFinal && ctx.renderStyle == 2;
  if (traceAhead) ctx.centresAhead = &ahead;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      if (traceAhead && (ahead.y != y || x > ahead.lastX))
        TraceCentresAhead(x, y, r.right, ctx, job, ahead);
      ShadePixel(x, y, ctx, setup, mode, shade);
      for (float& c : shade.colour)
        if (std::isnan(c)) c = 0.0f;
      bool guide = false;
      if (preview) {
        const float before[4] = {shade.colour[0], shade.colour[1], shade.colour[2], shade.colour[3]};
        DrawPreviewOverlays(x, y, ctx, shade.colour);
        guide = std::memcmp(before, shade.colour, sizeof before) != 0;
      }
      PixelRecord* record = GridRecord(ctx, x, y);
      for (int i = 0; i < 4; ++i) record->colour[i] = shade.colour[i];
      record->showsPicture = shade.sampleCount > 0 && shade.waterSamples == 0 && !guide;
    }
  }
  ctx.centresAhead = nullptr;
}
