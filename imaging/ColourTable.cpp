#include "imaging/ColourTable.h"

namespace {

constexpr float kCell = 2184.5334f;  // 32768 / 15: one grid step in 15-bit units
constexpr int32_t kStride[3] = {3, 48, 768};

struct Axis {
  int32_t fraction;  // 0..2184 inside the cell
  int32_t step;      // table offset to the next grid point, 0 at index 15
};

// Grid index and position inside the cell of one input channel.
inline void Locate(int32_t c, int32_t stride, int32_t& base, Axis& axis) {
  if (c < 0) c = 0;
  if (c > 32768) c = 32768;
  int32_t index = int32_t(float(c) / kCell);
  if (index > 15) index = 15;
  axis.fraction = int32_t(float(c) - float(index) * kCell);
  axis.step = index < 15 ? stride : 0;
  base += index * stride;
}

}  // namespace

void ColourTableLookup(int32_t c1, int32_t c2, int32_t c3, const uint8_t* table, int32_t out[3]) {
  int32_t base = 0;
  Axis a[3];
  Locate(c1, kStride[0], base, a[0]);
  Locate(c2, kStride[1], base, a[1]);
  Locate(c3, kStride[2], base, a[2]);

  // Largest fraction first; ties may go either way (the middle weight is 0).
  int32_t first = 0, second = 1, third = 2;
  if (a[second].fraction > a[first].fraction) {
    first = 1;
    second = 0;
  }
  if (a[third].fraction > a[second].fraction) {
    int32_t t = second;
    second = third;
    third = t;
    if (a[second].fraction > a[first].fraction) {
      t = first;
      first = second;
      second = t;
    }
  }
  const int32_t f1 = a[first].fraction, f2 = a[second].fraction, f3 = a[third].fraction;

  const uint8_t* p0 = table + base;
  const uint8_t* p1 = p0 + a[first].step;
  const uint8_t* p2 = p1 + a[second].step;
  const uint8_t* p3 = p2 + a[third].step;
  const int32_t w0 = int32_t(kCell - float(f1)), w1 = f1 - f2, w2 = f2 - f3, w3 = f3;
  for (int n = 0; n < 3; ++n)
    out[n] = (p0[n] * w0 + p1[n] * w1 + p2[n] * w2 + p3[n] * w3) / 17;
}
