#include "imaging/FilterTables.h"

#include <cmath>
#include <cstring>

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
