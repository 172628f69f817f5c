#include "water/ShadePixel.h"

#include "water/AnalyticEdge.h"
#include "water/CentresAhead.h"
#include "water/ClassifyCorners.h"
#include "water/CornerSample.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/ShadeSample.h"
#include "water/Supersample.h"
#include "water/TraceCorner.h"
#include "water/TraceJobGrid.h"

namespace {

inline bool Differ(const PixelRecord& a, const PixelRecord& b) {
  return a.kind != b.kind || a.outside != b.outside;
}

// One sample of the grid's record (x, y), shaded and normalised.
void ShadeCorner(int32_t x, int32_t y, RenderContext& ctx, const ShadeSetup& setup,
                 const PixelRecord& corner, PixelShade& out) {
  CornerSample(x, y, ctx, false, out.colour);
  ShadeSample(out.colour, ctx, corner, setup);
  if (!KeepsPicture(corner)) ++out.waterSamples;
  NormaliseSample(out.colour);
  out.sampleCount = 1;
}

}  // namespace

void NormaliseSample(float c[4]) {
  const float a = c[3];
  if (a > 0.0f) {
    for (int i = 0; i < 3; ++i) c[i] = c[i] * a / a;
  } else {
    for (int i = 0; i < 3; ++i) c[i] = c[i] * a;
  }
}

void ShadePixel(int x, int y, RenderContext& ctx, const ShadeSetup& setup, int mode,
                PixelShade& out) {
  out.colour[0] = out.colour[1] = out.colour[2] = out.colour[3] = 0.0f;
  out.sampleCount = 0;
  out.waterSamples = 0;
  out.edgeFlags = 0;
  out.edgeCase = 0;

  const PixelRecord* corners[4] = {GridRecord(ctx, x, y), GridRecord(ctx, x - 1, y),
                                   GridRecord(ctx, x, y - 1), GridRecord(ctx, x - 1, y - 1)};
  for (const PixelRecord* r : corners)
    if (r == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    out.cornerKind[i] = corners[i]->kind;
    out.cornerOutside[i] = static_cast<int32_t>(corners[i]->outside);
    out.cornerClass[i] = RecordClass(*corners[i]);
  }
  const PixelRecord& br = *corners[kCornerBottomRight];
  const PixelRecord& bl = *corners[kCornerBottomLeft];
  const PixelRecord& tr = *corners[kCornerTopRight];
  const PixelRecord& tl = *corners[kCornerTopLeft];
  if (Differ(tl, tr) || Differ(bl, br)) out.edgeFlags |= kEdgeAcross;
  if (Differ(br, tr) || Differ(bl, tl)) out.edgeFlags |= kEdgeDown;

  switch (mode) {
    case kShadeFinal:
      ShadeFinal(x, y, ctx, setup, out);
      break;
    case kShadeWavePreview:
      Supersample(x, y, 0.5f, 0.5f, ctx, setup, kSuperJitteredCorner, out);
      break;
    case kShadeFlatPreview:
      ShadeCorner(x, y, ctx, setup, br, out);
      break;
    default:
      break;
  }
}

void ShadeFinal(int x, int y, RenderContext& ctx, const ShadeSetup& setup, PixelShade& out) {
  const PixelRecord* corner = GridRecord(ctx, x, y);
  if (corner == nullptr || ctx.job == nullptr) return;

  if (out.edgeFlags == 0) {
    // The centre can still differ from corners that all agree.
    PixelRecord centre;
    if (!TakeCentreAhead(x, y, ctx, centre))
      TraceCorner(static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, ctx, centre,
                  *ctx.job, PixelSeed(x, y));
    if (!Differ(centre, *corner)) {
      ShadeCorner(x, y, ctx, setup, *corner, out);
      return;
    }
    out.edgeFlags = kEdgeAcross | kEdgeDown;
  }

  out.edgeCase = ClassifyCorners(out);
  if (out.edgeCase >= 1 && out.edgeCase <= 6 && AnalyticEdge(x, y, ctx, setup, out)) return;
  Supersample(x, y, 0.5f, 0.5f, ctx, setup, kSuperGrid, out);
}
