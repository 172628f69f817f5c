// The contrast curve of the wave shading starts from the single-precision
// colour: every channel the same, whatever the compiler does with the loops
// (GCC 12 at -O3 once vectorised the curve on the unrounded double).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "water/Shading.h"

namespace {

TEST(GlitterAndContrast, CurveOfTheSinglePrecisionColour) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> d(0.0, 1.0);
  int rounded = 0;  // cases where the double would have given another result
  for (int i = 0; i < 20000; ++i) {
    const double base[3] = {d(rng), d(rng), d(rng)}, glitter[3] = {d(rng), d(rng), d(rng)};
    const double k = d(rng) * 2;
    const float w = float(d(rng));
    float c[3];
    GlitterAndContrast(base, glitter, k, w, c);
    for (int ch = 0; ch < 3; ++ch) {
      volatile float single = float(base[ch] + glitter[ch] * k);
      const double v = single, v2 = v * v;
      const float want = float((v - v2) * w + v2);
      ASSERT_EQ(std::memcmp(&c[ch], &want, sizeof want), 0) << i << " channel " << ch;
      const double u = base[ch] + glitter[ch] * k;
      rounded += float((u - u * u) * w + u * u) != want;
    }
  }
  EXPECT_GT(rounded, 1000);  // the rounding matters often
}

}  // namespace
