#include "water/Supersample.h"

#include "water/CornerSample.h"
#include "water/Footprint.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/ShadePixel.h"
#include "water/ShadeSample.h"
#include "water/SubSample.h"
#include "water/TraceJobGrid.h"

void Supersample(int32_t x, int32_t y, float baseX, float baseY, RenderContext& ctx,
                 const ShadeSetup& setup, int subMode, PixelShade& out) {
  int32_t iMin = 0, iMax = 0, jMin = 0, jMax = 0;
  if (subMode == kSuperGrid) {
    switch (out.edgeFlags) {
      case kEdgeAcross:
        iMin = -8;
        iMax = 8;
        break;
      case kEdgeDown:
        jMin = -8;
        jMax = 8;
        break;
      case kEdgeAcross | kEdgeDown:
        iMin = jMin = -2;
        iMax = jMax = 2;
        break;
      default:
        break;
    }
  }
  const float iSpan = static_cast<float>(iMax - iMin);
  const float jSpan = static_cast<float>(jMax - jMin);

  FootprintCache cache;
  ClearFootprintCache(cache);

  float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t count = 0;
  PixelRecord traced;
  for (int32_t j = jMin; j <= jMax; ++j) {
    const float sj = jSpan > 0.0f ? static_cast<float>(j) / jSpan : 0.0f;
    for (int32_t i = iMin; i <= iMax; ++i) {
      const float si = iSpan > 0.0f ? static_cast<float>(i) / iSpan : 0.0f;
      float c[4];
      if (subMode == kSuperJitteredCorner) {
        CornerSample(x, y, ctx, true, c);
        const PixelRecord* corner = GridRecord(ctx, x, y);
        if (corner) ShadeSample(c, ctx, *corner, setup);
        if (!corner || !KeepsPicture(*corner)) ++out.waterSamples;
      } else {
        SubSample(x, y, baseX + si, baseY + sj, ctx, cache, c, traced);
        ShadeSample(c, ctx, traced, setup);
        if (!KeepsPicture(traced)) ++out.waterSamples;
      }
      sum[0] += c[0] * c[3];
      sum[1] += c[1] * c[3];
      sum[2] += c[2] * c[3];
      sum[3] += c[3];
      ++count;
    }
  }

  if (sum[3] > 0.0f) {
    out.colour[0] = sum[0] / sum[3];
    out.colour[1] = sum[1] / sum[3];
    out.colour[2] = sum[2] / sum[3];
    out.colour[3] = sum[3] / static_cast<float>(count);
  } else {
    for (int k = 0; k < 4; ++k) out.colour[k] = sum[k];
  }
  out.sampleCount = count;
}
