#include "render/CompositeJob.h"

#include <cmath>

#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/GlueBlend.h"
#include "imaging/GlueModeName.h"
#include "imaging/HostPixels.h"
#include "imaging/SpillHighlights.h"
#include "imaging/TiledImage.h"
#include "render/HostBuffers.h"
#include "settings/ParamBlock.h"
#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/TileJob.h"
#include "water/Trace.h"

namespace {

// The preview's checkerboard of 8-pixel squares behind transparency.
inline float Checker(int32_t x, int32_t y) { return ((x ^ y) & 8) == 0 ? 1.0f : 0.8f; }

// The pixel beneath the water: the host's input pixel (targets 0 and 1) or
// the picture of an offline render (target 2). False when there is none.
bool ReadPicture(int32_t x, int32_t y, float out[4], const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (f.target == kTargetOfflineImage) {
    if (!job.sourceImage || !job.sourceImage->tiles) return false;
    ReadPixel(x, y, job.sourceImage, 0, out);
    return true;
  }
  if (!f.input) return false;
  ReadHostPixel(x, y, out, f, job.grid.jobRect);
  return true;
}

// How far a composite may lie from the picture's own pixel and still be
// written as that pixel: half a step of the target's integer elements (the
// blend's 15-bit arithmetic and the writer's truncation would otherwise move
// an untouched 8-bit value down a level), nothing for float targets.
float PictureTolerance(const HostPixelFormat& f) {
  switch (f.target) {
    case kTargetHostImage:
      return f.floatTarget ? 0.0f : 0.5f / f.fullScale;
    case kTargetPreview:
      return 0.5f / 255.0f;
    case kTargetOfflineImage:
      if (f.floatTarget || !f.targetImage || f.targetImage->fullScale <= 0.0f) return 0.0f;
      return 0.5f / f.targetImage->fullScale;
    default:
      return 0.0f;
  }
}

bool NearPicture(const float R[4], const float P[4], const HostPixelFormat& f) {
  const float tolerance = PictureTolerance(f);
  // The preview has no transparency plane: its alpha is always full.
  const int channels = f.target == kTargetPreview ? 3 : 4;
  for (int i = 0; i < channels; ++i)
    if (!(std::fabs(R[i] - P[i]) <= tolerance)) return false;
  return true;
}

// From the glue on (steps shared by water and picture pixels): W the pixel
// to composite, S the pixel beneath it. `picture` is the picture's own pixel
// when W is that pixel, else null; a result that comes back to it (or a
// pixel the selection leaves out entirely) is written as the picture's own
// elements, exactly.
void Finish(int32_t x, int32_t y, const float W[4], float S[4], const float* picture,
            const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
  const IRect& jr = job.grid.jobRect;

  float R[4];
  if (f.floatTarget) {
    for (int i = 0; i < 3; ++i) R[i] = W[i] < 65535.0f ? W[i] : 65535.0f;
    R[3] = W[3];
  } else {
    GlueBlend(W, S, R, f.glue);
    if (R[3] < 1.0f && f.target == kTargetHostImage && !f.hasTransparency && R[3] > 0.0f) {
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
  if (f.target == kTargetPreview) {
    c = Checker(x, y);
    for (int i = 0; i < 3; ++i) R[i] = c + (R[i] - c) * R[3];
    R[3] = 1.0f;
  }

  bool leftOut = false;
  if (f.mask) {
    float m = 0.0f;
    if (x >= jr.left && x < jr.right && y >= jr.top && y < jr.bottom)
      m = float(f.mask[int64_t(y - jr.top) * f.maskRowBytes + (x - jr.left)]) * (1.0f / 255.0f);
    if (m < 1.0f) {
      if (f.target == kTargetPreview) S[0] = S[1] = S[2] = c, S[3] = 1.0f;
      // Glue 1 composites over nothing, but outside the selection the
      // image itself must stay.
      if (f.target == kTargetHostImage && f.glue == kGlueNormal) ReadHostPixel(x, y, S, f, jr);
      for (int i = 0; i < 4; ++i) R[i] = S[i] + (R[i] - S[i]) * m;
      // Outside the selection the host's image stays as it is.
      leftOut = m <= 0.0f && f.target == kTargetHostImage;
    }
  }

  if ((leftOut || (picture && NearPicture(R, picture, f))) &&
      WritePicturePixel(x, y, f, jr, job.sourceImage))
    return;
  WriteTargetPixel(x, y, R, f, jr);
}

// The source pixel of step 4: what the water is laid over.
void ReadSource(int32_t x, int32_t y, float S[4], const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
  S[0] = S[1] = S[2] = S[3] = 0.0f;
  switch (f.target) {
    case kTargetHostImage:
      if (f.glue != kGlueNormal) ReadHostPixel(x, y, S, f, job.grid.jobRect);
      break;
    case kTargetPreview:
      ReadHostPixel(x, y, S, f, job.grid.jobRect);
      break;
    case kTargetOfflineImage:
      if (job.sourceImage) ReadPixel(x, y, job.sourceImage, 0, S);
      break;
    default:
      break;
  }
}

}  // namespace

void CompositePixel(int32_t x, int32_t y, const float W_in[4], const TileJob& job) {
  const HostPixelFormat& f = job.grid.host;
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

  float S[4];
  ReadSource(x, y, S, job);
  Finish(x, y, W, S, nullptr, job);
}

void CompositePicturePixel(int32_t x, int32_t y, const float W[4], const TileJob& job) {
  // The render's gain, spill and luminance serve sampled water; the picture's
  // own pixel needs none of them.
  float P[4];
  if (!ReadPicture(x, y, P, job)) {
    CompositePixel(x, y, W, job);
    return;
  }
  float S[4];
  ReadSource(x, y, S, job);
  Finish(x, y, P, S, P, job);
}

void CompositeJob(TileJob& job) {
  PluginGlobals* g = job.globals ? job.globals : gGlobals;
  const int32_t target = gParams ? gParams->renderTarget : kTargetHostImage;
  const int32_t glue = gParams ? gParams->glue : 1;
  TiledImage* targetImage = nullptr;
  if (target == kTargetOfflineImage && g && g->workingBlock)
    targetImage = g->workingBlock->renderOutput;
  FillHostPixelFormat(job.grid.host, target, glue, targetImage, g);

  if (!job.context) return;  // the job had no context or record grid to shade into
  CompositeRecords(job, nullptr);
}

bool CompositeRecords(const TileJob& job, bool (*stopped)()) {
  const IRect& r = job.grid.jobRect;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (stopped && stopped()) return false;
    const PixelRecord* row = GridRecord(*job.context, r.left, y);
    if (!row) return false;
    for (int32_t x = r.left; x < r.right; ++x) {
      const PixelRecord& record = row[x - r.left];
      if (record.showsPicture == 1)
        CompositePicturePixel(x, y, record.colour, job);
      else
        CompositePixel(x, y, record.colour, job);
    }
  }
  return true;
}
