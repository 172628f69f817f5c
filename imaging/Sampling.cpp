// Sampling images: address modes, filter tables, the bilinear and level samplers
// and resampling.
#include "imaging/Sampling.h"

#include <cmath>
#include <cstring>

#include "imaging/MipBuild.h"
#include "imaging/ProcessorFeatures.h"
#include "imaging/TiledImage.h"

// -----------------------------------------------------------------------------
// Sample remap
// -----------------------------------------------------------------------------

namespace {

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

float WrapFloor(float x) { return x >= 0.0f ? std::trunc(x) : std::trunc(x - 1.0f); }

int32_t RemapCoordinates(float& u, float& v, float& lod, int32_t mode, const TiledImage* image) {
  if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v < 1.0f) return 0;
  switch (mode) {
    case AddressMirrorSky: {
      float d = 0.0f;
      if (v < 0.0f) {
        d = -v < 1.0f ? -v : 1.0f;
        v = 0.0f;
      }
      if (v > 1.0f) v = 1.0f;
      if (u < 0.0f) u = -u;
      if (u > 1.0f) u = 2.0f - u;
      u = Clamp01(u);
      if (d > 0.0f) {
        const float maxLevel = image ? float(image->maxLevel) : 0.0f;
        lod = lod + (1.0f - std::exp2(-3.0f * d)) * (maxLevel - lod);
        return kRemapOutside | kRemapLodChanged;
      }
      return kRemapOutside;
    }
    case AddressClamp:
      u = Clamp01(u);
      v = Clamp01(v);
      return kRemapOutside;
    case AddressWrapU:
      u = u - WrapFloor(u);
      v = Clamp01(v);
      return kRemapOutside;
    case AddressWrap:
    case AddressWrapBoth:
      u = u - WrapFloor(u);
      v = v - WrapFloor(v);
      return kRemapOutside;
    case AddressWrapStaggered: {
      const float n = WrapFloor(v);
      v = v - n;
      if (std::fmod(n, 2.0f) != 0.0f) {
        v = 1.0f - v;
        u = 0.5f - u;
      }
      u = u - WrapFloor(u);
      return kRemapOutside;
    }
    case AddressTransparent:
      return kRemapOutside | kRemapNoSample;
    default:
      return 0;
  }
}

// -----------------------------------------------------------------------------
// Filter tables
// -----------------------------------------------------------------------------

namespace {

constexpr double kPi = 3.141592653;

double Lanczos2(double x) {
  if (x <= -2.0 || x >= 2.0) return 0.0;
  if (x == 0.0) return 1.0;
  double px = kPi * x;
  double half = px / 2.0;
  return (std::sin(px) / px) * (std::sin(half) / half);
}

// Single-precision accumulation with the sum done in double.
void Accumulate(float& sum, double term) { sum = float(double(sum) + term); }

}  // namespace

void BuildFilterTables(FilterTables* tables) {
  auto& t = tables->table;
  for (int i = 0; i < 128; ++i) {
    const float start = float(i * 0.0078125 - 2.0);
    float a = 0, b = 0, c = 0, d = 0, e = 0;
    for (int k = 0; k < 20; ++k) {
      const float s = float(start - k / 21.0);
      Accumulate(a, Lanczos2(s));
      Accumulate(b, Lanczos2(s + 1.0));
      Accumulate(c, Lanczos2(s + 2.0));
      Accumulate(d, Lanczos2(s + 3.0));
      Accumulate(e, Lanczos2(s + 4.0));
    }
    const float n = 1.0f / (a + b + c + d + e);
    a *= n;
    b *= n;
    c *= n;
    d *= n;
    const float rest = 1.0f - (b + a + c + d);
    const float w[4] = {a, b, c, d};
    int32_t sum8 = 0, sum16 = 0;
    for (int j = 0; j < 4; ++j) {
      t[kFilterFloatA + j][i].f = w[j];
      t[kFilterSampleA + j][i].f = w[j];
      t[kFilterInt8A + j][i].i = int32_t(double(w[j]) * 2048.0);
      t[kFilterInt16A + j][i].i = int32_t(double(w[j]) * 32768.0);
      sum8 += t[kFilterInt8A + j][i].i;
      sum16 += t[kFilterInt16A + j][i].i;
    }
    t[kFilterFloatA + 4][i].f = rest;
    t[kFilterSampleA + 4][i].f = rest;
    t[kFilterInt8A + 4][i].i = 2048 - sum8;
    t[kFilterInt16A + 4][i].i = 32768 - sum16;
  }
}

void CopyFilterTables(FilterTables* tables) {
  static const FilterTables built = [] {
    FilterTables f;
    BuildFilterTables(&f);
    return f;
  }();
  std::memcpy(tables, &built, sizeof built);
}

// -----------------------------------------------------------------------------
// Sample bilinear
// -----------------------------------------------------------------------------

void SampleBilinear(float u, float v, const TiledImage* image, int32_t level, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!HasLevel(image, level)) return;
  const float du = image->invWidth[level], dv = image->invHeight[level];
  const float su = image->scaleU[level], sv = image->scaleV[level];
  float cu[4] = {u, u + du, u, u + du};
  float cv[4] = {v, v, v + dv, v + dv};
  float p[4][4];
  for (int i = 0; i < 4; ++i) {
    float lod = float(level);
    const int32_t flags = RemapCoordinates(cu[i], cv[i], lod, image->addressMode, image);
    if (flags & kRemapNoSample) {
      p[i][0] = p[i][1] = p[i][2] = p[i][3] = 0.0f;
      continue;
    }
    ReadPixel(TruncToInt32(cu[i] * su - 0.5f), TruncToInt32(cv[i] * sv - 0.5f), image, level, p[i]);
  }
  const float fx = cu[0] * su - 0.5f, fy = cv[0] * sv - 0.5f;
  const float wx = fx - std::trunc(fx), wy = fy - std::trunc(fy);
  for (int c = 0; c < 4; ++c) {
    const float top = p[0][c] + (p[1][c] - p[0][c]) * wx;
    const float bottom = p[2][c] + (p[3][c] - p[2][c]) * wx;
    out[c] = top + (bottom - top) * wy;
  }
}

// -----------------------------------------------------------------------------
// Sample level
// -----------------------------------------------------------------------------

#if defined(__SSE4_1__)
// GCC 12's AVX-512 headers start many operations from a self-initialised
// "undefined" register and warn about it where they are inlined (a known
// fault of those headers); the warning is silenced for the header's own
// lines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace {

// Where the 25 taps of one sample lie.
struct TapLayout {
  int32_t phaseX, phaseY;
  const uint8_t* block;  // fast path: the top-left tap inside one tile, else null
  int32_t cols[5], rows[5];
};

// floor(s) without a library call where SSE4.1 is there (the compiler calls
// floorf for the inline std::floor here).
inline float FloorFloat(float s) {
#if defined(__SSE4_1__)
  return _mm_cvtss_f32(_mm_floor_ss(_mm_setzero_ps(), _mm_set_ss(s)));
#else
  return std::floor(s);
#endif
}

// Splits a coordinate into its centre texel and sub-pixel phase. The sum
// c + 0.5 is formed in double and rounded to single. Negative positions take
// the texel below (floor), so the phase always lies in 0..127.
inline void SplitCoordinate(float c, int32_t& texel, int32_t& phase) {
  float s = float(double(c) + 0.5);
  if (!(s > -1.0e9f)) s = -1.0e9f;  // also NaN
  if (s > 1.0e9f) s = 1.0e9f;
  texel = int32_t(FloorFloat(s));
  const float f = s - float(texel);
  phase = int32_t(double(f) * 128.0);
  if (phase > 127) phase = 127;
}

// Column (or row) taps around centre t after the image's edge treatment.
inline void EdgeTaps(int32_t t, int32_t last, bool wrap, int32_t taps[5]) {
  if (wrap) {
    const int32_t n = last + 1;
    t %= n;
    if (t < 0) t += n;
    taps[0] = t - 2 < 0 ? t - 2 + n : t - 2;
    taps[1] = t - 1 < 0 ? t - 1 + n : t - 1;
    taps[2] = t;
    taps[3] = t + 1 > last ? t + 1 - n : t + 1;
    taps[4] = t + 2 > last ? t + 2 - n : t + 2;
  } else {
    for (int i = 0; i < 5; ++i) taps[i] = t - 2 + i;
  }
}

// The top-left tap when all 25 taps around centre texel (x0, y0) lie inside
// one tile (no edge treatment), else null.
inline const uint8_t* TapBlock(const TiledImage* image, int32_t level, int32_t x0, int32_t y0) {
  if (x0 - 2 >= 0 && x0 + 2 <= image->lastX[level] && y0 - 2 >= 0 && y0 + 2 <= image->lastY[level] &&
      ((x0 - 2) & (kTileSize - 1)) <= kTileSize - 5 && ((y0 - 2) & (kTileSize - 1)) <= kTileSize - 5)
    return TexelAddress(image, level, x0 - 2, y0 - 2);
  return nullptr;
}

// The columns and rows of the taps around (x0, y0) after the edge treatment.
inline void LayEdgeTaps(const TiledImage* image, int32_t level, int32_t x0, int32_t y0, TapLayout& t) {
  const int32_t lastX = image->lastX[level], lastY = image->lastY[level];
  const int32_t edge = image->edgeMode;
  EdgeTaps(x0, lastX, edge != EdgeClamp, t.cols);
  EdgeTaps(y0, lastY, edge != EdgeClamp && edge != EdgeWrapHorizontal, t.rows);
  for (int i = 0; i < 5; ++i) {
    t.cols[i] = ClampInt(t.cols[i], 0, lastX);
    t.rows[i] = ClampInt(t.rows[i], 0, lastY);
  }
}

inline void LayTaps(const TiledImage* image, int32_t level, float x, float y, TapLayout& t) {
  int32_t x0, y0;
  SplitCoordinate(x, x0, t.phaseX);
  SplitCoordinate(y, y0, t.phaseY);
  t.block = TapBlock(image, level, x0, y0);
  if (!t.block) LayEdgeTaps(image, level, x0, y0, t);
}

// The 25 elements of a sample off the fast path, row by row, read as
// TexelAddress reads them (T is one element: sizeof(T) is the format's
// bytesPerPixel). The edge treatment mostly repeats or wraps taps within one
// column of tiles; then each row's tile is looked up once.
template <typename T>
inline void GatherEdgeTaps(const TiledImage* image, int32_t level, const TapLayout& t, T out[25]) {
  const TileRecord* tiles = image->tiles + image->firstTile[level];
  const int32_t across = image->tilesAcross[level];
  int32_t tileColumn[5], column[5];
  for (int c = 0; c < 5; ++c) {
    tileColumn[c] = t.cols[c] >> kTileShift;
    column[c] = t.cols[c] & (kTileSize - 1);
  }
  const bool oneTileColumn = tileColumn[0] == tileColumn[1] && tileColumn[0] == tileColumn[2] &&
                             tileColumn[0] == tileColumn[3] && tileColumn[0] == tileColumn[4];
  for (int r = 0; r < 5; ++r) {
    const TileRecord* rowTiles = tiles + (t.rows[r] >> kTileShift) * across;
    const int64_t rowStart = int64_t(t.rows[r] & (kTileSize - 1)) * kTileSize;
    if (oneTileColumn) {
      const T* p = static_cast<const T*>(rowTiles[tileColumn[0]].pixels) + rowStart;
      for (int c = 0; c < 5; ++c) out[r * 5 + c] = p[column[c]];
    } else {
      for (int c = 0; c < 5; ++c)
        out[r * 5 + c] = static_cast<const T*>(rowTiles[tileColumn[c]].pixels)[rowStart + column[c]];
    }
  }
}

// The 25 elements of a sample, row by row.
template <typename T>
inline void GatherTaps(const TiledImage* image, int32_t level, const TapLayout& t, T out[25]) {
  if (t.block) {
    const T* p = reinterpret_cast<const T*>(t.block);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) out[r * 5 + c] = p[r * kTileSize + c];
    return;
  }
  GatherEdgeTaps(image, level, t, out);
}

// Weights for taps left to right (top to bottom): tables E, D, C, B, A.
inline void TapWeights(const TiledImage* image, int first, int32_t phase, int32_t w[5]) {
  for (int i = 0; i < 5; ++i) w[i] = image->filterTables.table[first + 4 - i][phase].i;
}
inline void TapWeights(const TiledImage* image, int first, int32_t phase, float w[5]) {
  for (int i = 0; i < 5; ++i) w[i] = image->filterTables.table[first + 4 - i][phase].f;
}

struct Texel16x4 {
  uint16_t v[4];
};
struct TexelFloat4 {
  float v[4];
};
// The gathers step through tiles in elements of these sizes.
static_assert(sizeof(Texel16x4) == 8 && sizeof(TexelFloat4) == 16, "one element per texel");

constexpr float kInv2Pow22 = 2.3841858e-7f;

void SampleRgba8(const TiledImage* image, int32_t level, const TapLayout& t, float out[4]) {
  int32_t hw[5], vw[5];
  TapWeights(image, kFilterInt8A, t.phaseX, hw);
  TapWeights(image, kFilterInt8A, t.phaseY, vw);
#if defined(__SSE4_1__)
  // The fast path reads the rows straight from the tile; elsewhere the taps
  // are gathered first.
  uint32_t gathered[25];
  const uint32_t* taps = gathered;
  int32_t stride = 5;
  if (t.block) {
    taps = reinterpret_cast<const uint32_t*>(t.block);
    stride = kTileSize;
  } else {
    GatherTaps(image, level, t, gathered);
  }
  // The same integer sums, four channels per register: the bytes of two
  // neighbouring taps interleaved as 16-bit pairs, multiplied by the pair of
  // their weights and added (the weights fit 16 bits, the products 32). The
  // sums wrap as 32-bit integers whatever their order.
  const __m128i w01 = _mm_set1_epi32(int32_t((uint32_t(hw[0]) & 0xFFFF) | (uint32_t(hw[1]) << 16)));
  const __m128i w23 = _mm_set1_epi32(int32_t((uint32_t(hw[2]) & 0xFFFF) | (uint32_t(hw[3]) << 16)));
  const __m128i w4 = _mm_set1_epi32(int32_t(uint32_t(hw[4]) & 0xFFFF));
  __m128i total = _mm_setzero_si128();  // lanes: bytes 0..3 of the words (A, B, G, R)
  for (int r = 0; r < 5; ++r) {
    const __m128i row4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + r * stride));
    const __m128i t01 = _mm_cvtepu8_epi16(row4);                        // taps 0, 1
    const __m128i t23 = _mm_cvtepu8_epi16(_mm_srli_si128(row4, 8));     // taps 2, 3
    const __m128i t4 = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(int32_t(taps[r * stride + 4])));
    // (c0, c1) pairs per channel: unpack the low four 16-bit values (tap 0)
    // with the high four (tap 1).
    const __m128i p01 = _mm_unpacklo_epi16(t01, _mm_srli_si128(t01, 8));
    const __m128i p23 = _mm_unpacklo_epi16(t23, _mm_srli_si128(t23, 8));
    const __m128i p4 = _mm_unpacklo_epi16(t4, _mm_setzero_si128());
    const __m128i row = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p01, w01), _mm_madd_epi16(p23, w23)),
                                      _mm_madd_epi16(p4, w4));
    total = _mm_add_epi32(total, _mm_mullo_epi32(row, _mm_set1_epi32(vw[r])));
  }
  const __m128 rgba = _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi32(total, _MM_SHUFFLE(0, 1, 2, 3))),
                                 _mm_set1_ps(kInv2Pow22));
  _mm_storeu_ps(out, rgba);
#else
  uint32_t taps[25];
  GatherTaps(image, level, t, taps);
  // Channels in separate registers; the sums wrap as 32-bit integers.
  uint32_t tr = 0, tg = 0, tb = 0, ta = 0;
  for (int r = 0; r < 5; ++r) {
    uint32_t rr = 0, rg = 0, rb = 0, ra = 0;
    for (int c = 0; c < 5; ++c) {
      const uint32_t w = taps[r * 5 + c], weight = uint32_t(hw[c]);
      rr += (w >> 24) * weight;
      rg += ((w >> 16) & 255) * weight;
      rb += ((w >> 8) & 255) * weight;
      ra += (w & 255) * weight;
    }
    const uint32_t vr = uint32_t(vw[r]);
    tr += rr * vr;
    tg += rg * vr;
    tb += rb * vr;
    ta += ra * vr;
  }
  out[0] = float(int32_t(tr)) * kInv2Pow22;
  out[1] = float(int32_t(tg)) * kInv2Pow22;
  out[2] = float(int32_t(tb)) * kInv2Pow22;
  out[3] = float(int32_t(ta)) * kInv2Pow22;
#endif
}

void SampleGray8(const TiledImage* image, int32_t level, const TapLayout& t, float out[4]) {
  uint8_t taps[25];
  GatherTaps(image, level, t, taps);
  int32_t hw[5], vw[5];
  TapWeights(image, kFilterInt8A, t.phaseX, hw);
  TapWeights(image, kFilterInt8A, t.phaseY, vw);
  uint32_t total = 0;
  for (int r = 0; r < 5; ++r) {
    uint32_t row = 0;
    for (int c = 0; c < 5; ++c) row += uint32_t(taps[r * 5 + c]) * uint32_t(hw[c]);
    total += row * uint32_t(vw[r]);
  }
  out[0] = out[1] = out[2] = float(int32_t(total)) * kInv2Pow22;
  out[3] = 255.0f;
}

void SampleRgba16(const TiledImage* image, int32_t level, const TapLayout& t, float out[4]) {
  Texel16x4 taps[25];
  GatherTaps(image, level, t, taps);
  int32_t hw[5], vw[5];
  TapWeights(image, kFilterInt16A, t.phaseX, hw);
  TapWeights(image, kFilterInt16A, t.phaseY, vw);
  int64_t total[4] = {0, 0, 0, 0};
  for (int r = 0; r < 5; ++r) {
    int64_t row[4] = {0, 0, 0, 0};
    for (int c = 0; c < 5; ++c)
      for (int ch = 0; ch < 4; ++ch) row[ch] += int64_t(taps[r * 5 + c].v[ch]) * hw[c];
    for (int ch = 0; ch < 4; ++ch) total[ch] += (row[ch] / 32768) * vw[r];
  }
  for (int ch = 0; ch < 4; ++ch) out[ch] = float(int32_t(total[ch])) * (1.0f / 32768.0f);
}

void SampleGray16(const TiledImage* image, int32_t level, const TapLayout& t, float out[4]) {
  uint16_t taps[25];
  GatherTaps(image, level, t, taps);
  int32_t hw[5], vw[5];
  TapWeights(image, kFilterInt16A, t.phaseX, hw);
  TapWeights(image, kFilterInt16A, t.phaseY, vw);
  int64_t total = 0;
  for (int r = 0; r < 5; ++r) {
    int64_t row = 0;
    for (int c = 0; c < 5; ++c) row += int64_t(taps[r * 5 + c]) * hw[c];
    total += (row / 32768) * vw[r];
  }
  out[0] = out[1] = out[2] = float(int32_t(total)) * (1.0f / 32768.0f);
  out[3] = 32768.0f;
}

void SampleRgbaFloat(const TiledImage* image, int32_t level, const TapLayout& t, float out[4]) {
  TexelFloat4 taps[25];
  GatherTaps(image, level, t, taps);
  float hw[5], vw[5];
  TapWeights(image, kFilterSampleA, t.phaseX, hw);
  TapWeights(image, kFilterSampleA, t.phaseY, vw);
  float total[4] = {0, 0, 0, 0};
  for (int r = 0; r < 5; ++r) {
    float row[4] = {0, 0, 0, 0};
    for (int c = 0; c < 5; ++c)
      for (int ch = 0; ch < 4; ++ch) row[ch] += taps[r * 5 + c].v[ch] * hw[c];
    for (int ch = 0; ch < 4; ++ch) total[ch] += row[ch] * vw[r];
  }
  for (int ch = 0; ch < 4; ++ch) out[ch] = total[ch];
}

}  // namespace

void SampleLevel(const TiledImage* image, int32_t level, float x, float y, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!HasLevel(image, level)) return;
  TapLayout t;
  switch (image->format) {
    case Rgba8: LayTaps(image, level, x, y, t); SampleRgba8(image, level, t, out); break;
    case Gray8: LayTaps(image, level, x, y, t); SampleGray8(image, level, t, out); break;
    case Rgba16: LayTaps(image, level, x, y, t); SampleRgba16(image, level, t, out); break;
    case Gray16: LayTaps(image, level, x, y, t); SampleGray16(image, level, t, out); break;
    case RgbaFloat: LayTaps(image, level, x, y, t); SampleRgbaFloat(image, level, t, out); break;
    default: break;
  }
}

// -----------------------------------------------------------------------------
// Sample level pair
// -----------------------------------------------------------------------------
// Trilinear sampling of an Rgba8 image reads two neighbouring levels at every
// point. Both samples are laid out together (their four coordinates split in
// one register) and their 5 x 5 sums run side by side: in the two halves of
// AVX2 registers where the processor has them, interleaved in SSE4.1
// registers elsewhere. The integer sums wrap as 32-bit integers, so any order
// of the additions gives the bits of SampleRgba8.

namespace {

// The rows and weights of two samples: each row of five taps is read from
// its first (four at once, then the fifth).
struct PairTaps {
  const uint32_t* rows[2][5];
  const int32_t* weights;  // the image's integer table A for 2048 (B..E follow, 128 apart)
  int32_t phase[4];        // x and y of sample 0, then of sample 1
};

// Words from one table to the next: tables B, C, D and E lie 1, 2, 3 and 4
// strides after table A. Taps 0..3 take the weights of E, D, C and B, tap 4
// those of A.
constexpr int32_t kTableStride = 128;
static_assert(sizeof(FilterTables) == 20 * kTableStride * sizeof(int32_t),
              "20 tables of 128 words, end to end");

#if defined(__SSE4_1__)

// SplitCoordinate of four coordinates, the same operations lane by lane.
// max(s, -1e9) gives -1e9 wherever s is not above it (NaN too), and
// min(1e9, s) gives 1e9 wherever s is above it, as the two tests there do.
// The phase multiplies f (0 <= f <= 1) by 128 in single precision: scaling
// by a power of two is exact in either precision, so the truncated products
// are the same.
inline void SplitCoordinates4(__m128 c, int32_t texel[4], int32_t phase[4]) {
  const __m128d half = _mm_set1_pd(0.5);
  const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(c), half));
  const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), half));
  const __m128 s = _mm_min_ps(_mm_set1_ps(1.0e9f), _mm_max_ps(_mm_movelh_ps(lo, hi), _mm_set1_ps(-1.0e9f)));
  const __m128i t = _mm_cvttps_epi32(_mm_floor_ps(s));
  const __m128 f = _mm_sub_ps(s, _mm_cvtepi32_ps(t));
  const __m128i p = _mm_cvttps_epi32(_mm_mul_ps(f, _mm_set1_ps(128.0f)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(texel), t);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(phase), _mm_min_epi32(p, _mm_set1_epi32(127)));
}

// The rows of a sample off the fast path: straight from the tiles when its
// five columns are neighbours inside one tile (only rows met an edge or a
// seam), else through `gathered`.
inline void LayEdgeRows(const TiledImage* image, int32_t level, int32_t x0, int32_t y0,
                        const uint32_t* rows[5], uint32_t gathered[25]) {
  TapLayout t;
  LayEdgeTaps(image, level, x0, y0, t);
  const int32_t first = t.cols[0];
  if (t.cols[1] == first + 1 && t.cols[2] == first + 2 && t.cols[3] == first + 3 && t.cols[4] == first + 4 &&
      (first & (kTileSize - 1)) <= kTileSize - 5) {
    const TileRecord* column = image->tiles + image->firstTile[level] + (first >> kTileShift);
    const int32_t across = image->tilesAcross[level];
    for (int r = 0; r < 5; ++r)
      rows[r] = static_cast<const uint32_t*>(column[(t.rows[r] >> kTileShift) * across].pixels) +
                int64_t(t.rows[r] & (kTileSize - 1)) * kTileSize + (first & (kTileSize - 1));
    return;
  }
  GatherEdgeTaps(image, level, t, gathered);
  for (int r = 0; r < 5; ++r) rows[r] = gathered + 5 * r;
}

// Level `level` at (x[0], y[0]) and level + 1 at (x[1], y[1]).
inline void LayPair(const TiledImage* image, int32_t level, __m128 xyxy, PairTaps& p,
                    uint32_t gathered[2][25]) {
  alignas(16) int32_t texel[4];
  SplitCoordinates4(xyxy, texel, p.phase);
  p.weights = reinterpret_cast<const int32_t*>(&image->filterTables) + kFilterInt8A * kTableStride;
  for (int k = 0; k < 2; ++k) {
    const int32_t x0 = texel[2 * k], y0 = texel[2 * k + 1];
    if (const uint8_t* block = TapBlock(image, level + k, x0, y0)) {
      for (int r = 0; r < 5; ++r) p.rows[k][r] = reinterpret_cast<const uint32_t*>(block) + r * kTileSize;
    } else {
      LayEdgeRows(image, level + k, x0, y0, p.rows[k], gathered[k]);
    }
  }
}

// Two 16-bit weights in every 32-bit lane, for multiplying the pairs below.
inline __m128i WeightPair(int32_t first, int32_t second) {
  return _mm_set1_epi32(int32_t((uint32_t(first) & 0xFFFF) | (uint32_t(second) << 16)));
}

// Byte shuffles of four neighbouring taps (bytes A, B, G, R each) into the
// 16-bit pairs (tap 0, tap 1) and (tap 2, tap 3) of every channel, so that
// one multiply-add per pair of taps gives their weighted sum in a 32-bit lane.
inline __m128i PairTaps01() { return _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1); }
inline __m128i PairTaps23() {
  return _mm_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
}

// The 5 x 5 sum of one sample, lanes bytes 0..3 of the words (A, B, G, R).
inline __m128i SumRgba8(const uint32_t* const rows[5], const int32_t hw[5], const int32_t vw[5]) {
  const __m128i pair01 = PairTaps01(), pair23 = PairTaps23();
  const __m128i w01 = WeightPair(hw[0], hw[1]), w23 = WeightPair(hw[2], hw[3]);
  const __m128i w4 = WeightPair(hw[4], 0);
  __m128i total = _mm_setzero_si128();
  for (int r = 0; r < 5; ++r) {
    const uint32_t* row = rows[r];
    const __m128i row4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i tap4 = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int32_t(row[4])));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(row4, pair01), w01),
                                                    _mm_madd_epi16(_mm_shuffle_epi8(row4, pair23), w23)),
                                      _mm_madd_epi16(tap4, w4));
    total = _mm_add_epi32(total, _mm_mullo_epi32(sum, _mm_set1_epi32(vw[r])));
  }
  return total;
}

void SamplePairSse41(const PairTaps& p, float out[2][4]) {
  for (int k = 0; k < 2; ++k) {
    int32_t hw[5], vw[5];
    for (int i = 0; i < 5; ++i) {  // tables E, D, C, B, A as TapWeights reads them
      hw[i] = p.weights[(4 - i) * kTableStride + p.phase[2 * k]];
      vw[i] = p.weights[(4 - i) * kTableStride + p.phase[2 * k + 1]];
    }
    const __m128i total = SumRgba8(p.rows[k], hw, vw);
    _mm_storeu_ps(out[k], _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi32(total, _MM_SHUFFLE(0, 1, 2, 3))),
                                     _mm_set1_ps(kInv2Pow22)));
  }
}

// The same sums with sample 0 in the low and sample 1 in the high half of
// every register (the shuffles, multiply-adds and additions stay within
// halves).
__attribute__((target("avx2"))) void SamplePairAvx2(const PairTaps& p, float out[2][4]) {
  const __m256i pair01 = _mm256_broadcastsi128_si256(PairTaps01());
  const __m256i pair23 = _mm256_broadcastsi128_si256(PairTaps23());
  // The weights gathered from the tables: taps 0..3 (tables E, D, C, B) of
  // each sample in its half, and table A for tap 4 and row 4. The weights
  // fit 16 bits, so packing them to 16-bit pairs keeps them; tap 4's
  // multiply-add meets a zero upper half, so A need not be masked.
  const __m128i phase = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.phase));
  const __m256i tables = _mm256_setr_epi32(4 * kTableStride, 3 * kTableStride, 2 * kTableStride,
                                           kTableStride, 4 * kTableStride, 3 * kTableStride,
                                           2 * kTableStride, kTableStride);
  const __m256i phase8 = _mm256_castsi128_si256(phase);
  const __m256i phaseX = _mm256_permutevar8x32_epi32(phase8, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
  const __m256i phaseY = _mm256_permutevar8x32_epi32(phase8, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
  const __m256i hw = _mm256_i32gather_epi32(p.weights, _mm256_add_epi32(tables, phaseX), 4);
  const __m256i vw = _mm256_i32gather_epi32(p.weights, _mm256_add_epi32(tables, phaseY), 4);
  const __m256i a = _mm256_castsi128_si256(_mm_i32gather_epi32(p.weights, phase, 4));  // hA, vA, hA, vA
  const __m256i packed = _mm256_packs_epi32(hw, hw);
  const __m256i w01 = _mm256_shuffle_epi32(packed, 0x00);
  const __m256i w23 = _mm256_shuffle_epi32(packed, 0x55);
  const __m256i w4 = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
  const __m256i rowWeight[5] = {_mm256_shuffle_epi32(vw, 0x00), _mm256_shuffle_epi32(vw, 0x55),
                                _mm256_shuffle_epi32(vw, 0xAA), _mm256_shuffle_epi32(vw, 0xFF),
                                _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3))};
  __m256i total = _mm256_setzero_si256();
  for (int r = 0; r < 5; ++r) {
    const uint32_t* a = p.rows[0][r];
    const uint32_t* b = p.rows[1][r];
    const __m256i rows = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
    const __m256i tap4 = _mm256_cvtepu8_epi32(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(a[4])), _mm_cvtsi32_si128(int32_t(b[4]))));
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(rows, pair01), w01),
                                          _mm256_madd_epi16(_mm256_shuffle_epi8(rows, pair23), w23)),
                         _mm256_madd_epi16(tap4, w4));
    total = _mm256_add_epi32(total, _mm256_mullo_epi32(sum, rowWeight[r]));
  }
  const __m256 rgba = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi32(total, _MM_SHUFFLE(0, 1, 2, 3))),
                                    _mm256_set1_ps(kInv2Pow22));
  _mm_storeu_ps(out[0], _mm256_castps256_ps128(rgba));
  _mm_storeu_ps(out[1], _mm256_extractf128_ps(rgba, 1));
}

// Two pairs at once, one sample in each quarter of AVX-512 registers:
// pair p's samples in quarters 0 and 1, pair q's in 2 and 3, weights from
// one image's tables. The operations of SamplePairAvx2 (the byte shuffles
// and 16-bit multiply-adds need AVX512BW).
__attribute__((target(NUVRA_TARGET_AVX512_BW))) void SampleTwoPairsAvx512(
    const PairTaps& p, const PairTaps& q, float outP[2][4], float outQ[2][4]) {
  const __m512i pair01 = _mm512_broadcast_i32x4(PairTaps01());
  const __m512i pair23 = _mm512_broadcast_i32x4(PairTaps23());
  const __m256i phase = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.phase))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.phase)), 1);
  const __m512i phase16 = _mm512_castsi256_si512(phase);
  const __m512i tables = _mm512_broadcast_i32x4(_mm_setr_epi32(4 * kTableStride, 3 * kTableStride,
                                                               2 * kTableStride, kTableStride));
  const __m512i phaseX =
      _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6), phase16);
  const __m512i phaseY =
      _mm512_permutexvar_epi32(_mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7), phase16);
  const __m512i hw = _mm512_i32gather_epi32(_mm512_add_epi32(tables, phaseX), p.weights, 4);
  const __m512i vw = _mm512_i32gather_epi32(_mm512_add_epi32(tables, phaseY), p.weights, 4);
  const __m512i a = _mm512_castsi256_si512(_mm256_i32gather_epi32(p.weights, phase, 4));
  const __m512i packed = _mm512_packs_epi32(hw, hw);
  const __m512i w01 = _mm512_shuffle_epi32(packed, _MM_PERM_AAAA);
  const __m512i w23 = _mm512_shuffle_epi32(packed, _MM_PERM_BBBB);
  const __m512i w4 =
      _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6), a);
  const __m512i rowWeight[5] = {
      _mm512_shuffle_epi32(vw, _MM_PERM_AAAA), _mm512_shuffle_epi32(vw, _MM_PERM_BBBB),
      _mm512_shuffle_epi32(vw, _MM_PERM_CCCC), _mm512_shuffle_epi32(vw, _MM_PERM_DDDD),
      _mm512_permutexvar_epi32(_mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7), a)};
  __m512i total = _mm512_setzero_si512();
  for (int r = 0; r < 5; ++r) {
    const uint32_t* row[4] = {p.rows[0][r], p.rows[1][r], q.rows[0][r], q.rows[1][r]};
    __m512i rows = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row[0])));
    rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[1])), 1);
    rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[2])), 2);
    rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[3])), 3);
    const __m512i tap4 = _mm512_cvtepu8_epi32(
        _mm_setr_epi32(int32_t(row[0][4]), int32_t(row[1][4]), int32_t(row[2][4]), int32_t(row[3][4])));
    const __m512i sum =
        _mm512_add_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_shuffle_epi8(rows, pair01), w01),
                                          _mm512_madd_epi16(_mm512_shuffle_epi8(rows, pair23), w23)),
                         _mm512_madd_epi16(tap4, w4));
    total = _mm512_add_epi32(total, _mm512_mullo_epi32(sum, rowWeight[r]));
  }
  const __m512 rgba = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_shuffle_epi32(total, _MM_PERM_ABCD)),
                                    _mm512_set1_ps(kInv2Pow22));
  _mm_storeu_ps(outP[0], _mm512_extractf32x4_ps(rgba, 0));
  _mm_storeu_ps(outP[1], _mm512_extractf32x4_ps(rgba, 1));
  _mm_storeu_ps(outQ[0], _mm512_extractf32x4_ps(rgba, 2));
  _mm_storeu_ps(outQ[1], _mm512_extractf32x4_ps(rgba, 3));
}

// Both samples of an Rgba8 image whose levels `level` and level + 1 exist;
// xyxy holds (x[0], y[0], x[1], y[1]).
inline void SamplePair(const TiledImage* image, int32_t level, __m128 xyxy, float out[2][4],
                       SamplePairKernel kernel) {
  PairTaps p;
  uint32_t gathered[2][25];
  LayPair(image, level, xyxy, p, gathered);
  if (kernel == kSamplePairAuto || kernel == kSamplePairAvx512)  // one pair: the AVX2 kernel
    kernel = Processor().avx2 ? kSamplePairAvx2 : kSamplePairSse41;
  if (kernel == kSamplePairAvx2 && Processor().avx2)
    SamplePairAvx2(p, out);
  else
    SamplePairSse41(p, out);
}

// The coordinates SampleMip gives its two levels, as (x[0], y[0], x[1], y[1]).
inline __m128 MipCoordinates(const TiledImage* image, int32_t level, float u, float v) {
  const __m128 scale = _mm_setr_ps(image->scaleU[level], image->scaleV[level], image->scaleU[level + 1],
                                   image->scaleV[level + 1]);
  return _mm_sub_ps(_mm_mul_ps(_mm_setr_ps(u, v, u, v), scale), _mm_set1_ps(0.5f));
}

// SampleMip's mix of its two levels.
inline __m128 MixLevels(const float both[2][4], float fraction) {
  const __m128 first = _mm_loadu_ps(both[0]);
  return _mm_add_ps(first, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(both[1]), first), _mm_set1_ps(fraction)));
}

// SampleMip's two levels of an Rgba8 image mixed by fraction, lane by lane
// the operations of its scalar form.
inline __m128 SampleMipRgba8(const TiledImage* image, int32_t level, float fraction, float u, float v) {
  const __m128 xyxy = MipCoordinates(image, level, u, v);
  float both[2][4];
  SamplePair(image, level, xyxy, both, kSamplePairAuto);
  return MixLevels(both, fraction);
}

#endif  // __SSE4_1__

}  // namespace

bool SamplePairKernelAvailable(SamplePairKernel kernel) {
#if defined(__SSE4_1__)
  switch (kernel) {
    case kSamplePairAuto:
    case kSamplePairSse41: return true;
    case kSamplePairAvx2: return Processor().avx2;
    case kSamplePairAvx512: return Processor().avx512bw;
  }
  return false;
#else
  return kernel == kSamplePairAuto;
#endif
}

void SampleLevelPairRgba8(const TiledImage* image, int32_t level, const float x[2], const float y[2],
                          float out[2][4], SamplePairKernel kernel) {
#if defined(__SSE4_1__)
  if (HasLevel(image, level) && HasLevel(image, level + 1) && image->format == Rgba8) {
    SamplePair(image, level, _mm_setr_ps(x[0], y[0], x[1], y[1]), out, kernel);
    return;
  }
#else
  (void)kernel;
#endif
  SampleLevel(image, level, x[0], y[0], out[0]);
  SampleLevel(image, level + 1, x[1], y[1], out[1]);
}

namespace {

// Whether SampleMip mixes two levels of an Rgba8 image that has them: the
// case the pair sampler takes.
inline bool MixesRgba8Levels(const TiledImage* image, float fraction) {
  return image && image->tiles && image->format == Rgba8 && image->maxLevel >= 1 && fraction != 0.0f;
}

}  // namespace

void SampleMip(const TiledImage* image, int32_t level, float fraction, float u, float v,
               float out[4]) {
#if defined(__SSE4_1__)
  if (MixesRgba8Levels(image, fraction)) {
    _mm_storeu_ps(out, SampleMipRgba8(image, ClampInt(level, 0, image->maxLevel - 1), fraction, u, v));
    return;
  }
#endif
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!image) return;
  const int32_t top = image->maxLevel - 1;
  if (top < 0) {  // a single level
    SampleLevel(image, 0, u * image->scaleU[0] - 0.5f, v * image->scaleV[0] - 0.5f, out);
    return;
  }
  level = ClampInt(level, 0, top);
  SampleLevel(image, level, u * image->scaleU[level] - 0.5f, v * image->scaleV[level] - 0.5f, out);
  if (fraction == 0.0f) return;
  float next[4];
  SampleLevel(image, level + 1, u * image->scaleU[level + 1] - 0.5f,
              v * image->scaleV[level + 1] - 0.5f, next);
  for (int c = 0; c < 4; ++c) out[c] = out[c] + (next[c] - out[c]) * fraction;
}

void SampleMipNormalised(const TiledImage* image, int32_t level, float fraction, float u, float v,
                         float out[4]) {
#if defined(__SSE4_1__)
  if (MixesRgba8Levels(image, fraction)) {
    const __m128 mixed = SampleMipRgba8(image, ClampInt(level, 0, image->maxLevel - 1), fraction, u, v);
    _mm_storeu_ps(out, _mm_mul_ps(mixed, _mm_set1_ps(image->invFullScale)));
    return;
  }
#endif
  SampleMip(image, level, fraction, u, v, out);
  if (!image) return;
  for (int c = 0; c < 4; ++c) out[c] *= image->invFullScale;
}

void SampleMipNormalisedBatch(const TiledImage* image, int32_t count, const int32_t level[],
                              const float fraction[], const float u[], const float v[], float out[][4],
                              SamplePairKernel kernel) {
#if defined(__SSE4_1__)
  if (kernel == kSamplePairAuto) kernel = Processor().avx512bw ? kSamplePairAvx512 : kSamplePairAvx2;
  if (kernel == kSamplePairAvx512 && Processor().avx512bw) {
    // Mixed Rgba8 levels two points at a time; the others one by one.
    struct Waiting {
      int32_t index;
      PairTaps taps;
      uint32_t gathered[2][25];
    } waiting[2];
    int32_t held = 0;
    auto finish = [&](const Waiting& w, const float both[2][4]) {
      const __m128 mixed = MixLevels(both, fraction[w.index]);
      _mm_storeu_ps(out[w.index], _mm_mul_ps(mixed, _mm_set1_ps(image->invFullScale)));
    };
    for (int32_t i = 0; i < count; ++i) {
      if (!MixesRgba8Levels(image, fraction[i])) {
        SampleMipNormalised(image, level[i], fraction[i], u[i], v[i], out[i]);
        continue;
      }
      const int32_t l = ClampInt(level[i], 0, image->maxLevel - 1);
      Waiting& w = waiting[held++];
      w.index = i;
      LayPair(image, l, MipCoordinates(image, l, u[i], v[i]), w.taps, w.gathered);
      if (held == 2) {
        float first[2][4], second[2][4];
        SampleTwoPairsAvx512(waiting[0].taps, waiting[1].taps, first, second);
        finish(waiting[0], first);
        finish(waiting[1], second);
        held = 0;
      }
    }
    if (held == 1) {
      float both[2][4];
      SamplePairAvx2(waiting[0].taps, both);
      finish(waiting[0], both);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (MixesRgba8Levels(image, fraction[i])) {
      const int32_t l = ClampInt(level[i], 0, image->maxLevel - 1);
      float both[2][4];
      SamplePair(image, l, MipCoordinates(image, l, u[i], v[i]), both, kernel);
      _mm_storeu_ps(out[i], _mm_mul_ps(MixLevels(both, fraction[i]), _mm_set1_ps(image->invFullScale)));
    } else {
      SampleMipNormalised(image, level[i], fraction[i], u[i], v[i], out[i]);
    }
  }
#else
  (void)kernel;
  for (int32_t i = 0; i < count; ++i) SampleMipNormalised(image, level[i], fraction[i], u[i], v[i], out[i]);
#endif
}

// -----------------------------------------------------------------------------
// Resample image
// -----------------------------------------------------------------------------

void ResampleImage(const TiledImage* source, TiledImage* destination, IRect sourceRect,
                   IRect destinationRect, float bias, MipLevelLoop levelLoop) {
  if (!source || !destination) return;
  const int32_t dw = destinationRect.right - destinationRect.left;
  const int32_t dh = destinationRect.bottom - destinationRect.top;
  if (dw > 0 && dh > 0) {
    const float ratio = float(sourceRect.right - sourceRect.left) / float(dw);
    float lod = ratio > 0.0f ? std::log2(ratio) - bias : 0.0f;
    lod = ClampFloat(lod, 0.0f, float(source->maxLevel));
    const int32_t level = int32_t(lod);
    const float fraction = lod - float(level);
    const bool floatTarget = destination->format == RgbaFloat || destination->format == GrayFloat;
    const float colourMax = floatTarget ? 65535.0f : 1.0f;
    const float s = source->invFullScale;
    for (int32_t r = 0; r < dh; ++r) {
      const float v = float(2 * r + 1) / float(2 * dh);
      for (int32_t c = 0; c < dw; ++c) {
        const float u = float(2 * c + 1) / float(2 * dw);
        float px[4];
        SampleMip(source, level, fraction, u, v, px);
        for (int i = 0; i < 3; ++i) px[i] = ClampFloat(px[i] * s, 0.0f, colourMax);
        px[3] = ClampFloat(px[3] * s, 0.0f, 1.0f);
        WritePixel(destinationRect.left + c, destinationRect.top + r, destination, 0, px);
      }
    }
  }
  if (destination->edgeMode != EdgeNoMips) BuildMipLevels(destination, levelLoop);
}
