// Noise2x4 (and its AVX2 and AVX-512 variants, four, eight and sixteen lanes,
// the AVX-512 corners gathered or picked) must give Noise2's value in every
// lane, bit for bit, and Noise2qx8Avx2 Noise2q's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "imaging/Noise.h"
#include "imaging/NoiseBatch.h"
#include "imaging/ProcessorFeatures.h"

namespace {

#if defined(__SSE4_1__)
// The eight-lane variant over these four points and the next four; the
// first four results.
__attribute__((target(NUVRA_TARGET_AVX512))) void Lanes8(const NoiseTables& t, const float* x,
                                                              const float* y, float out[4]) {
  alignas(32) float all[8];
  _mm256_store_ps(all, Noise2x8Avx512(t, _mm256_loadu_ps(x), _mm256_loadu_ps(y)));
  for (int i = 0; i < 4; ++i) out[i] = all[i];
}

// The sixteen-lane variant over these four points and the next twelve.
__attribute__((target(NUVRA_TARGET_AVX512))) void Lanes16(const NoiseTables& t, const float* x,
                                                         const float* y, float out[4]) {
  alignas(64) float all[16];
  _mm512_store_ps(all, Noise2x16Avx512(t, _mm512_loadu_ps(x), _mm512_loadu_ps(y)));
  for (int i = 0; i < 4; ++i) out[i] = all[i];
}

// The same two with the corners picked from the byte tables (VBMI).
__attribute__((target(NUVRA_TARGET_AVX512_VBMI))) void Lanes8Vbmi(const NoiseTables& t,
                                                                 const float* x, const float* y,
                                                                 float out[4]) {
  alignas(32) float all[8];
  _mm256_store_ps(all, Noise2x8Vbmi(t, _mm256_loadu_ps(x), _mm256_loadu_ps(y)));
  for (int i = 0; i < 4; ++i) out[i] = all[i];
}
__attribute__((target(NUVRA_TARGET_AVX512_VBMI))) void Lanes16Vbmi(const NoiseTables& t,
                                                                  const float* x, const float* y,
                                                                  float out[4]) {
  alignas(64) float all[16];
  _mm512_store_ps(all, Noise2x16Vbmi(t, _mm512_loadu_ps(x), _mm512_loadu_ps(y)));
  for (int i = 0; i < 4; ++i) out[i] = all[i];
}

// The same with the AVX2 eight-lane variant.
__attribute__((target("avx2"))) void Lanes8Avx2(const NoiseTables& t, const float* x,
                                                const float* y, float out[4]) {
  alignas(32) float all[8];
  _mm256_store_ps(all, Noise2x8Avx2(t, _mm256_loadu_ps(x), _mm256_loadu_ps(y)));
  for (int i = 0; i < 4; ++i) out[i] = all[i];
}

// Points near the origin, far out, on and just off lattice lines, tiny
// negative ones (whose fraction rounds to 1), beyond 32 bits, infinite and
// NaN; a multiple of eight, with eight more read past the end.
void NoisePoints(std::vector<float>& xs, std::vector<float>& ys) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> near(-600.0f, 600.0f), far(-4e10f, 4e10f);
  for (int i = 0; i < 4000; ++i) {
    xs.push_back(near(rng));
    ys.push_back(i % 10 == 0 ? far(rng) : near(rng));
  }
  const float inf = std::numeric_limits<float>::infinity();
  for (float v : {0.0f, -0.0f, 255.0f, -256.0f, 1e-30f, -1e-30f, 2147483648.0f, -3e38f, inf,
                  std::nanf("")}) {
    xs.push_back(v);
    ys.push_back(0.25f);
    xs.push_back(0.75f);
    ys.push_back(v);
  }
  while (xs.size() % 8) xs.push_back(0.5f), ys.push_back(0.5f);
  for (int i = 0; i < 16; ++i) xs.push_back(0.5f), ys.push_back(0.5f);  // read by the wide lanes
}

bool SameBits(float got, float expected) {
  return std::memcmp(&got, &expected, sizeof expected) == 0 ||
         (std::isnan(got) && std::isnan(expected));
}

TEST(Noise2x4, EveryLaneIsNoise2) {
  auto t = std::make_unique<NoiseTables>();
  PrepareNoise(*t, 1841);
  std::vector<float> xs, ys;
  NoisePoints(xs, ys);
  const size_t n = xs.size() - 16;
  const bool avx512 = Processor().avx512, vbmi = Processor().avx512vbmi;
  for (size_t i = 0; i < n; i += 4) {
    alignas(16) float out[7][4];
    _mm_store_ps(out[0], Noise2x4(*t, _mm_loadu_ps(&xs[i]), _mm_loadu_ps(&ys[i])));
    int ways = 1;
    if (Processor().avx2) {
      _mm_store_ps(out[ways++], Noise2x4Avx2(*t, _mm_loadu_ps(&xs[i]), _mm_loadu_ps(&ys[i])));
      Lanes8Avx2(*t, &xs[i], &ys[i], out[ways++]);
    }
    if (avx512) {
      Lanes8(*t, &xs[i], &ys[i], out[ways++]);
      Lanes16(*t, &xs[i], &ys[i], out[ways++]);
    }
    if (vbmi) {
      Lanes8Vbmi(*t, &xs[i], &ys[i], out[ways++]);
      Lanes16Vbmi(*t, &xs[i], &ys[i], out[ways++]);
    }
    for (int way = 0; way < ways; ++way) {
      for (int j = 0; j < 4; ++j) {
        const float expected = Noise2(*t, xs[i + j], ys[i + j]);
        const float got = out[way][j];
        EXPECT_TRUE(SameBits(got, expected))
            << xs[i + j] << ", " << ys[i + j] << ": " << got << " vs " << expected;
      }
    }
  }
}

// The quintic noise's eight lanes against Noise2q, which floors in double.
__attribute__((target("avx2"))) void QuinticLanes8(const NoiseTables& t, const float* x,
                                                   const float* y, float out[8]) {
  _mm256_storeu_ps(out, Noise2qx8Avx2(t, _mm256_loadu_ps(x), _mm256_loadu_ps(y)));
}

TEST(Noise2qx8Avx2, EveryLaneIsNoise2q) {
  if (!Processor().avx2) GTEST_SKIP() << "no AVX2";
  auto t = std::make_unique<NoiseTables>();
  PrepareNoise(*t, 77);
  std::vector<float> xs, ys;
  NoisePoints(xs, ys);
  // Fractions that round up to the next lattice line.
  for (float v : {-1e-9f, -3e-8f, -5.9604645e-8f, -2.9802322e-8f, -1.0000001f, 1e-45f}) {
    xs.push_back(v);
    ys.push_back(v * 3);
  }
  while (xs.size() % 8) xs.push_back(0.5f), ys.push_back(0.5f);
  int nonZero = 0;
  for (size_t i = 0; i < xs.size(); i += 8) {
    float out[8];
    QuinticLanes8(*t, &xs[i], &ys[i], out);
    for (int j = 0; j < 8; ++j) {
      const float expected = Noise2q(*t, xs[i + j], ys[i + j]);
      nonZero += expected != 0;
      EXPECT_TRUE(SameBits(out[j], expected))
          << xs[i + j] << ", " << ys[i + j] << ": " << out[j] << " vs " << expected;
    }
  }
  EXPECT_GT(nonZero, 3000);
}
#endif

}  // namespace
