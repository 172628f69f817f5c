// Mip levels: the integer box builds per pixel format, the smooth build, and all
// levels of an image.
#include "imaging/MipBuild.h"

#include <smmintrin.h>

#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"

// -----------------------------------------------------------------------------
// Mip build integer
// -----------------------------------------------------------------------------

// The 6 x 6 kernel is the outer product of 1, 16, 64, 64, 16, 1 with
// 1/16, 1, 4, 4, 1, 1/16, whose outer rows are rounded to 0, 1, 4, 4, 1, 0.
// So a destination pixel is inner(row 0) + full(1) + 4 full(2) + 4 full(3)
// + full(4) + inner(5), where full and inner are the horizontal sums of a
// source row with the two weight rows. Each source row's sums are made once
// and kept in a window of six rows.

namespace {

constexpr int kStrip = 64;      // destination columns per pass
constexpr int kKernelTotal = 1640;

struct Rgba8Format {
  static constexpr int kChannels = 4;
  using Sum = int32_t;
  static void Load(const uint8_t* p, Sum v[4]) {
    const uint32_t w = *reinterpret_cast<const uint32_t*>(p);
    v[0] = int32_t(w >> 24);
    v[1] = int32_t((w >> 16) & 255);
    v[2] = int32_t((w >> 8) & 255);
    v[3] = int32_t(w & 255);
  }
  static void Store(uint8_t* p, const Sum s[4]) {
    uint32_t word = 0;  // packed in a register: R, then G, B, A
    for (int i = 0; i < 4; ++i) {
      int32_t v = (s[i] + kKernelTotal / 2) / kKernelTotal;
      word = word << 8 | uint32_t(v > 255 ? 255 : v);
    }
    *reinterpret_cast<uint32_t*>(p) = word;
  }
};

struct Gray8Format {
  static constexpr int kChannels = 1;
  using Sum = int32_t;
  static void Load(const uint8_t* p, Sum v[1]) { v[0] = *p; }
  static void Store(uint8_t* p, const Sum s[1]) {
    int32_t v = (s[0] + kKernelTotal / 2) / kKernelTotal;
    *p = uint8_t(v > 255 ? 255 : v);
  }
};

template <int N>
struct Unsigned16Format {
  static constexpr int kChannels = N;
  using Sum = int32_t;
  static void Load(const uint8_t* p, Sum v[N]) {
    const uint16_t* e = reinterpret_cast<const uint16_t*>(p);
    for (int i = 0; i < N; ++i) v[i] = e[i];
  }
  static void Store(uint8_t* p, const Sum s[N]) {
    uint16_t* e = reinterpret_cast<uint16_t*>(p);
    for (int i = 0; i < N; ++i) {
      int32_t v = (s[i] + kKernelTotal / 2) / kKernelTotal;
      e[i] = uint16_t(ClampInt(v, 0, 32768));
    }
  }
};

template <int N>
struct FloatFormat {
  static constexpr int kChannels = N;
  using Sum = float;
  static void Load(const uint8_t* p, Sum v[N]) {
    const float* e = reinterpret_cast<const float*>(p);
    for (int i = 0; i < N; ++i) v[i] = e[i];
  }
  static void Store(uint8_t* p, const Sum s[N]) {
    float* e = reinterpret_cast<float*>(p);
    for (int i = 0; i < N; ++i) {
      float v = s[i] * 0.0006097561f;
      e[i] = v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v);
    }
  }
};

template <class F>
struct RowSums {
  typename F::Sum full[kStrip][F::kChannels];
  typename F::Sum inner[kStrip][F::kChannels];
};

// Horizontal sums of source row sy (clamped) for destination columns
// x0 .. x0 + count - 1.
template <class F>
void SumRow(const TiledImage* image, int32_t level, int32_t sy, int32_t x0, int32_t count,
            RowSums<F>& out) {
  using Sum = typename F::Sum;
  constexpr int N = F::kChannels;
  const int32_t lastX = image->lastX[level];
  sy = ClampInt(sy, 0, image->lastY[level]);
  Sum line[2 * kStrip + 4][N];
  const int32_t first = 2 * x0 - 2, columns = 2 * count + 4;
  const TileRecord* tileRow =
      image->tiles + image->firstTile[level] + (sy >> kTileShift) * image->tilesAcross[level];
  const int64_t bpp = image->bytesPerPixel;
  const int64_t rowOffset = int64_t(sy & (kTileSize - 1)) * kTileSize * bpp;
  for (int32_t i = 0; i < columns; ++i) {
    const int32_t cx = ClampInt(first + i, 0, lastX);
    F::Load(static_cast<const uint8_t*>(tileRow[cx >> kTileShift].pixels) + rowOffset +
                (cx & (kTileSize - 1)) * bpp,
            line[i]);
  }
  for (int32_t i = 0; i < count; ++i) {
    const Sum(*v)[N] = line + 2 * i;
    for (int c = 0; c < N; ++c) {
      out.full[i][c] = v[0][c] + 16 * v[1][c] + 64 * (v[2][c] + v[3][c]) + 16 * v[4][c] + v[5][c];
      out.inner[i][c] = v[1][c] + 4 * (v[2][c] + v[3][c]) + v[4][c];
    }
  }
}

template <class F>
void BuildKernelLevel(TiledImage* image, int32_t src, const IRect& r, int32_t dst) {
  using Sum = typename F::Sum;
  constexpr int N = F::kChannels;
  RowSums<F> window[6];
  for (int32_t sx = r.left; sx < r.right; sx += kStrip) {
    const int32_t count = r.right - sx < kStrip ? r.right - sx : kStrip;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      // Source rows 2y - 2 .. 2y + 3; after the first row only two are new.
      const int32_t firstNew = y == r.top ? 0 : 4;
      for (int32_t k = firstNew; k < 6; ++k) {
        const int32_t sy = 2 * y - 2 + k;
        SumRow<F>(image, src, sy, sx, count, window[(sy - (2 * r.top - 2)) % 6]);
      }
      const int32_t base = 2 * (y - r.top);
      const RowSums<F>* rows[6];
      for (int k = 0; k < 6; ++k) rows[k] = &window[(base + k) % 6];
      for (int32_t i = 0; i < count; ++i) {
        Sum total[N];
        for (int c = 0; c < N; ++c)
          total[c] = rows[0]->inner[i][c] + rows[1]->full[i][c] +
                     4 * (rows[2]->full[i][c] + rows[3]->full[i][c]) + rows[4]->full[i][c] +
                     rows[5]->inner[i][c];
        F::Store(TexelAddress(image, dst, sx + i, y), total);
      }
    }
  }
}

// Rgba8 with a pixel's four channels in the 32-bit lanes of one register
// (SSE4.1, part of the plug-in's baseline): BuildKernelLevel's integer sums
// in the same order, four channels at once, as one channel of a vector
// type. On one core the levels of a 12 MP image took 80 ms instead of 106;
// what is left is mostly waiting for the source rows. The lanes hold the
// word's bytes in memory order, A, B, G, R; the divide and the packing are
// Rgba8Format::Store's own.
struct Rgba8LanesFormat {
  static constexpr int kChannels = 1;
  typedef int32_t Sum __attribute__((vector_size(16)));
  static void Load(const uint8_t* p, Sum v[1]) {
    int32_t word;
    __builtin_memcpy(&word, p, sizeof word);
    v[0] = Sum(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
  }
  static void Store(uint8_t* p, const Sum s[1]) {
    const int32_t sums[4] = {s[0][3], s[0][2], s[0][1], s[0][0]};  // R, G, B, A
    Rgba8Format::Store(p, sums);
  }
};

// Vector16: a 2 x 2 box; channels 0 and 1 store sum / 2, channel 2 sum / 4.
void BuildBoxLevel(TiledImage* image, int32_t src, const IRect& r, int32_t dst) {
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      int32_t sum[3] = {0, 0, 0};
      for (int32_t dy = 0; dy < 2; ++dy) {
        for (int32_t dx = 0; dx < 2; ++dx) {
          int16_t v[3];
          ReadTexelVector16(2 * x + dx, 2 * y + dy, image, src, v);
          for (int c = 0; c < 3; ++c) sum[c] += v[c];
        }
      }
      const int16_t out[3] = {int16_t(ClampInt(sum[0] / 2, -32767, 32767)),
                              int16_t(ClampInt(sum[1] / 2, -32767, 32767)),
                              int16_t(ClampInt(sum[2] / 4, -32767, 32767))};
      WriteTexelVector16(x, y, image, dst, out);
    }
  }
}

}  // namespace

namespace {

// The part of rect inside the destination level; false when nothing is left
// or a level is missing.
bool LevelRect(const TiledImage* image, int32_t sourceLevel, IRect rect, int32_t destinationLevel,
               IRect& r) {
  if (!HasLevel(image, sourceLevel) || !HasLevel(image, destinationLevel)) return false;
  r = rect;
  r.left = ClampInt(r.left, 0, image->width[destinationLevel]);
  r.right = ClampInt(r.right, 0, image->width[destinationLevel]);
  r.top = ClampInt(r.top, 0, image->height[destinationLevel]);
  r.bottom = ClampInt(r.bottom, 0, image->height[destinationLevel]);
  return r.left < r.right && r.top < r.bottom;
}

}  // namespace

void BuildMipLevel(TiledImage* image, int32_t sourceLevel, IRect rect, int32_t destinationLevel) {
  IRect r;
  if (!LevelRect(image, sourceLevel, rect, destinationLevel, r)) return;
  switch (image->format) {
    case Rgba8: BuildKernelLevel<Rgba8LanesFormat>(image, sourceLevel, r, destinationLevel); break;
    case Gray8: BuildKernelLevel<Gray8Format>(image, sourceLevel, r, destinationLevel); break;
    case Rgba16: BuildKernelLevel<Unsigned16Format<4>>(image, sourceLevel, r, destinationLevel); break;
    case Gray16: BuildKernelLevel<Unsigned16Format<1>>(image, sourceLevel, r, destinationLevel); break;
    case RgbaFloat: BuildKernelLevel<FloatFormat<4>>(image, sourceLevel, r, destinationLevel); break;
    case GrayFloat: BuildKernelLevel<FloatFormat<1>>(image, sourceLevel, r, destinationLevel); break;
    case Vector16: BuildBoxLevel(image, sourceLevel, r, destinationLevel); break;
    default: break;
  }
}

void BuildMipLevelChannelByChannel(TiledImage* image, int32_t sourceLevel, IRect rect,
                                   int32_t destinationLevel) {
  if (image->format != Rgba8) {
    BuildMipLevel(image, sourceLevel, rect, destinationLevel);
    return;
  }
  IRect r;
  if (!LevelRect(image, sourceLevel, rect, destinationLevel, r)) return;
  BuildKernelLevel<Rgba8Format>(image, sourceLevel, r, destinationLevel);
}

// -----------------------------------------------------------------------------
// Mip build smooth
// -----------------------------------------------------------------------------

namespace {

// The 6 x 6 mip kernel, rows top to bottom.
constexpr int32_t kKernel[6][6] = {
    {0, 1, 4, 4, 1, 0},      {1, 16, 64, 64, 16, 1}, {4, 64, 256, 256, 64, 4},
    {4, 64, 256, 256, 64, 4}, {1, 16, 64, 64, 16, 1}, {0, 1, 4, 4, 1, 0},
};

}  // namespace

void BuildMipLevelSmooth(TiledImage* image, int32_t sourceLevel, IRect rect,
                         int32_t destinationLevel) {
  if (!HasLevel(image, sourceLevel) || !HasLevel(image, destinationLevel)) return;
  const int32_t w = image->width[destinationLevel], h = image->height[destinationLevel];
  const int32_t left = ClampInt(rect.left, 0, w), right = ClampInt(rect.right, 0, w);
  const int32_t top = ClampInt(rect.top, 0, h), bottom = ClampInt(rect.bottom, 0, h);
  const float iw = image->invWidth[destinationLevel], ih = image->invHeight[destinationLevel];
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int e = 0; e < 6; ++e) {
        const float v = (float(y) + 0.5f * float(e) - 0.75f) * ih;
        for (int d = 0; d < 6; ++d) {
          const int32_t weight = kKernel[e][d];
          if (!weight) continue;
          const float u = (float(x) + 0.5f * float(d) - 0.75f) * iw;
          float s[4];
          SampleBilinear(u, v, image, sourceLevel, s);
          for (int c = 0; c < 4; ++c) sum[c] += float(weight) * s[c];
        }
      }
      float px[4];
      for (int c = 0; c < 3; ++c) px[c] = ClampFloat(sum[c] * 0.0006097561f, 0.0f, 65535.0f);
      px[3] = ClampFloat(sum[3] * 0.0006097561f, 0.0f, 1.0f);
      WritePixel(x, y, image, destinationLevel, px);
    }
  }
}

// -----------------------------------------------------------------------------
// Mip levels
// -----------------------------------------------------------------------------

void BuildLevelInOneCall(TiledImage* image, int32_t sourceLevel, const IRect& levelRect) {
  if (image->mipFilter > 0)
    BuildMipLevelSmooth(image, sourceLevel, levelRect, sourceLevel + 1);
  else
    BuildMipLevel(image, sourceLevel, levelRect, sourceLevel + 1);
}

void BuildMipLevels(TiledImage* image, MipLevelLoop loop) {
  if (!image) return;
  const MipLevelLoop build = loop ? loop : BuildLevelInOneCall;
  if (image->maxLevel >= 1 && image->tiles) {
    for (int32_t k = 1; k <= image->maxLevel; ++k)
      build(image, k - 1, {0, 0, image->height[k], image->width[k]});
  }
  image->mipState = 2;
}
