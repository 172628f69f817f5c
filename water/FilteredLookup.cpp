#include "water/FilteredLookup.h"

#include <cmath>
#include <cstdint>

#include "imaging/NoiseTables.h"
#include "imaging/SampleRemap.h"
#include "imaging/TiledImage.h"
#include "imaging/TiledImageTexel.h"
#include "water/CrossingParameter.h"
#include "water/Footprint.h"
#include "water/LevelLookup.h"
#include "water/RenderContext.h"

namespace {

inline void Clear(float out[4]) { out[0] = out[1] = out[2] = out[3] = 0.0f; }

inline float WrapHalf(float d) {
  if (d > 0.5f) return d - 1.0f;
  if (d < -0.5f) return d + 1.0f;
  return d;
}

// Which side of the offset line a point lies on: kept (above) when <= 0.
inline float LineSide(const RenderContext& ctx, float x, float y) {
  return (y - ctx.offsetLineStart[1]) * ctx.offsetLineDelta[0] -
         (x - ctx.offsetLineStart[0]) * ctx.offsetLineDelta[1];
}

}  // namespace

void FilteredLookup(const Footprint& footprint, float u, float v, int mode,
                    const TiledImage& image, RenderContext& ctx, float out[4]) {
  if (std::isnan(u) || std::isnan(v)) {
    Clear(out);
    return;
  }
  float a = footprint.du1, b = footprint.dv1, c = footprint.du2, d = footprint.dv2;
  if (mode == kFootprintSecondOnly) {
    a = c;
    b = d;
  } else if (mode == kFootprintFirstOnly) {
    c = a;
    d = b;
  }

  const int32_t maxLevel = image.maxLevel;
  float level;
  float major = 1.0f, minor = 1.0f;  // minor is at least half a texel
  bool single = false;               // one lookup whatever the shape
  // The ellipse's normalised coefficients, for the direction of its axis.
  float ea = 0.0f, eb = 0.0f, ec = 0.0f;

  if (mode == kFootprintNone || ctx.useFixedLod) {
    float lod = ctx.fixedLod;
    const int32_t flags = RemapCoordinates(u, v, lod, image.addressMode, &image);
    if (flags & kRemapNoSample) {
      Clear(out);
      return;
    }
    level = lod;
    ctx.fixedLod = 0.0f;
    single = true;
  } else {
    switch (image.addressMode) {
      case AddressTransparent:
      case AddressMirrorSky:
      case AddressClamp:
        single = std::fabs(a) > 0.5f || std::fabs(b) > 0.5f || std::fabs(c) > 0.5f ||
                 std::fabs(d) > 0.5f;
        break;
      case AddressWrapU:
      case AddressWrapStaggered:
        a = WrapHalf(a);
        c = WrapHalf(c);
        single = std::fabs(b) > 0.5f || std::fabs(d) > 0.5f;
        break;
      case AddressWrap:
        a = WrapHalf(a);
        b = WrapHalf(b);
        c = WrapHalf(c);
        d = WrapHalf(d);
        break;
      default:
        break;
    }
    // The cross term keeps normalised units while the squares go to texels.
    const float cross = -2.0f * (a * b + c * d);
    a *= image.contentWidth[0];
    c *= image.contentWidth[0];
    b *= image.contentHeight[0];
    d *= image.contentHeight[0];

    if (!ctx.flatStyle) {
      const float qa = b * b + d * d;
      const float qc = a * a + c * c;
      float f = qa * qc - cross * cross / 4.0f;
      if (!(f >= 1e-6f)) f = 1e-6f;
      ea = qa / f;
      ec = qc / f;
      eb = cross / f;
      const float r = std::sqrt((ea - ec) * (ea - ec) + eb * eb);
      const float lambda1 = std::fmax(ea + ec - r, 1e-6f);
      const float lambda2 = std::fmax(ea + ec + r, 1e-6f);
      const float shrink = 1.0f - std::fmax(v, 0.0f) * 0.5f;
      major = std::sqrt(2.0f / lambda1) * shrink;
      minor = std::fmax(std::sqrt(2.0f / lambda2) * shrink, 0.5f);
      level = std::log2(minor);
      ctx.fixedLod = level;
    } else {
      const float m = std::fmax(std::fmax(std::fabs(a), std::fabs(b)),
                                std::fmax(std::fabs(c), std::fabs(d)));
      level = m > 1.0f ? std::log2(m) : 0.0f;
      ctx.fixedLod = 0.0f;
    }
  }

  level += (static_cast<float>(maxLevel) - level) * ctx.sampleBlur;
  if (!(level > 0.0f)) level = 0.0f;  // also catches a footprint that gave no number
  if (level > static_cast<float>(maxLevel)) level = static_cast<float>(maxLevel);
  const int32_t L = static_cast<int32_t>(level);
  const float frac = level - static_cast<float>(L);

  const float ratio = major / minor;
  if (!(ratio >= 1.25f) || single || (major <= 1.0f && minor <= 1.0f)) {
    LevelLookup(image, L, frac, u, v, out);
    return;
  }

  int32_t n;
  float weight = 1.0f;
  const int32_t rounded = static_cast<int32_t>(ratio + 0.5f);
  if (ratio > 1.25f && ratio < 1.5f) {
    n = ctx.quality < 2 ? ctx.quality : 2;
    weight = (ratio - 1.25f) * 4.0f;
  } else if (rounded < 2) {
    n = 2;
  } else {
    n = ctx.quality < rounded ? ctx.quality : rounded;
  }
  if (n < 2) {  // a tap count no setting gives: one lookup
    LevelLookup(image, L, frac, u, v, out);
    return;
  }

  // The major axis: a polynomial fit of the half-angle of the ellipse.
  const float t = eb / (ea - ec);
  const float s = t * t;
  const float cosPhi = 1.0f - 0.12404906f * s + 0.018476253f * s * s;
  const float sinPhi = (126.91107f - 12.871603f * s) * t * 0.003921568627451f;
  float dirX, dirY;
  if (ec > ea) {
    dirX = cosPhi;
    dirY = sinPhi;
  } else {
    dirX = -sinPhi;
    dirY = cosPhi;
  }
  const float taps = static_cast<float>(n - 1);
  const float stepX = dirX * weight * major / taps * image.invWidth[0];
  const float stepY = dirY * weight * major / taps * image.invHeight[0];
  const float half = static_cast<float>(n - 1) / 2.0f;
  const float p0[2] = {u - stepX * half, v - stepY * half};
  const float p1[2] = {u + stepX * half, v + stepY * half};

  // Keep only the taps above the offset line when the filter crosses it.
  int32_t first = 0, last = n - 1;
  const bool p0Kept = LineSide(ctx, p0[0], p0[1]) <= 0.0f;
  const bool p1Kept = LineSide(ctx, p1[0], p1[1]) <= 0.0f;
  const bool crossed = p0Kept != p1Kept;
  float sigma = 1.0f;
  if (crossed) {
    const float q = static_cast<float>(n - 1) *
                    CrossingParameter(p0, p1, ctx.offsetLineStart, ctx.offsetLineEnd);
    // The end on the kept side always stays, whatever the rounding of q.
    if (p0Kept) {
      const float f = std::floor(q);
      last = f < 0.0f ? 0 : (f > static_cast<float>(n - 1) ? n - 1 : static_cast<int32_t>(f));
    } else {
      const float f = std::ceil(q);
      first = f > static_cast<float>(n - 1) ? n - 1 : (f < 0.0f ? 0 : static_cast<int32_t>(f));
      sigma = -1.0f;
    }
  }

  const bool jitter = ctx.jitter != 0;
  const int32_t* perm = ctx.noise != nullptr ? ctx.noise->noisePermutation : nullptr;
  float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = first; i <= last; ++i) {
    float px = p0[0] + static_cast<float>(i) * stepX;
    float py = p0[1] + static_cast<float>(i) * stepY;
    float colour[4];
    if (jitter && perm != nullptr) {
      if (crossed) {
        const int32_t hx = TruncToInt32(px * 30000.0f + static_cast<float>(79 * i));
        const int32_t hy = TruncToInt32(py * 40000.0f);
        const float j =
            static_cast<float>(perm[perm[perm[hx & 255] + (hy & 255)]]) * (1.0f / 255.0f);
        px += j * sigma * stepX;
        py += j * sigma * stepY;
      }
      JitteredLevelLookup(image, L, frac, px, py, colour, 37 * i, perm);
    } else {
      LevelLookup(image, L, frac, px, py, colour);
    }
    sum[0] += colour[0] * colour[0];
    sum[1] += colour[1] * colour[1];
    sum[2] += colour[2] * colour[2];
    sum[3] += colour[3];
  }
  const float k = static_cast<float>(last - first + 1);
  out[0] = std::sqrt(sum[0] / k);
  out[1] = std::sqrt(sum[1] / k);
  out[2] = std::sqrt(sum[2] / k);
  out[3] = sum[3] / k;
}
