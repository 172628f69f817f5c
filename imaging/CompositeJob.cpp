#include "imaging/CompositeJob.h"

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/GlueBlend.h"
#include "imaging/ReadHostPixel.h"
#include "imaging/SpillHighlights.h"
#include "imaging/TiledImagePixel.h"
#include "imaging/WriteTargetPixel.h"
#include "render/TileJob.h"
#include "settings/ParamBlock.h"
#include "water/PixelRecord.h"
#include "water/RenderContext.h"
#include "water/TraceJobGrid.h"

namespace {

// The preview's checkerboard of 8-pixel squares behind transparency.
inline float Checker(int32_t x, int32_t y) { return ((x ^ y) & 8) == 0 ? 1.0f : 0.8f; }

}  // namespace

void CompositePixel(int32_t x, int32_t y, const float W_in[4], const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
  const IRect& jr = job.grid.jobRect;
  float W[4] = {W_in[0], W_in[1], W_in[2], W_in[3]};

  if (!f.floatTarget) W[3] = W[3] * 1.007f;
  if (W[3] < 0.0f) W[3] = 0.0f;
  if (W[3] > 1.0f) W[3] = 1.0f;
  for (int i = 0; i < 3; ++i)
    if (W[i] < 0.0f) W[i] = 0.0f;

  if (!f.floatTarget) SpillHighlights(W);

  if (f.gray) {
    const float l = 0.3f * W[0] + 0.59f * W[1] + 0.11f * W[2];
    W[0] = W[1] = W[2] = l;
  }

  float S[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  switch (f.target) {
    case 0:
      if (f.glue != 1) ReadHostPixel(x, y, S, job);
      break;
    case 1:
      ReadHostPixel(x, y, S, job);
      break;
    case 2:
      if (job.sourceImage) ReadPixel(x, y, job.sourceImage, 0, S);
      break;
    default:
      break;
  }

  float R[4];
  if (f.floatTarget) {
    for (int i = 0; i < 3; ++i) R[i] = W[i] < 65535.0f ? W[i] : 65535.0f;
    R[3] = W[3];
  } else {
    GlueBlend(W, S, R, f.glue);
    if (R[3] < 1.0f && f.target == 0 && !f.hasTransparency && R[3] > 0.0f) {
      // Lay the composite over the source with straight alpha.
      const float t = R[3] / (S[3] + R[3] - S[3] * R[3]);
      for (int i = 0; i < 3; ++i) R[i] = S[i] + (R[i] - S[i]) * t;
      R[3] = S[3] + (1.0f - S[3]) * R[3];
    }
    // Modes such as difference and negation go below zero once the water is
    // brighter than full scale: keep every channel in 0..1 (NaN as 0) so the
    // integer writers never wrap.
    for (int i = 0; i < 4; ++i) {
      if (!(R[i] >= 0.0f)) R[i] = 0.0f;
      if (R[i] > 1.0f) R[i] = 1.0f;
    }
  }

  float c = 1.0f;
  if (f.target == 1) {
    c = Checker(x, y);
    for (int i = 0; i < 3; ++i) R[i] = c + (R[i] - c) * R[3];
    R[3] = 1.0f;
  }

  if (f.mask) {
    float m = 0.0f;
    if (x >= jr.left && x < jr.right && y >= jr.top && y < jr.bottom)
      m = float(f.mask[int64_t(y - jr.top) * f.maskRowBytes + (x - jr.left)]) * (1.0f / 255.0f);
    if (m < 1.0f) {
      if (f.target == 1) S[0] = S[1] = S[2] = c, S[3] = 1.0f;
      // Glue 1 composites over nothing, but outside the selection the
      // image itself must stay.
      if (f.target == 0 && f.glue == 1) ReadHostPixel(x, y, S, job);
      for (int i = 0; i < 4; ++i) R[i] = S[i] + (R[i] - S[i]) * m;
    }
  }

  WriteTargetPixel(x, y, R, job);
}

void CompositeJob(TileJob& job) {
  PluginGlobals* g = job.globals ? job.globals : gGlobals;
  const int32_t target = gParams ? gParams->renderTarget : 0;
  const int32_t glue = gParams ? gParams->glue : 1;
  TiledImage* targetImage = nullptr;
  if (target == 2 && g && g->workingBlock) targetImage = g->workingBlock->renderOutput;
  FillHostPixelFormat(job.grid.host, target, glue, targetImage, g);

  if (!job.context) return;  // the job had no context or record grid to shade into
  const IRect& r = job.grid.jobRect;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const PixelRecord* row = GridRecord(*job.context, r.left, y);
    if (!row) return;
    for (int32_t x = r.left; x < r.right; ++x) CompositePixel(x, y, row[x - r.left].colour, job);
  }
}
