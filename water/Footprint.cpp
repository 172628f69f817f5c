#include "water/Footprint.h"

#include <cmath>

namespace {

struct Axis {
  float u, v;
};

}  // namespace

Footprint MergeFootprint(const Footprint& recordFootprint, const Footprint& footprint) {
  const Axis w[4] = {{footprint.du1, footprint.dv1},
                     {footprint.du2, footprint.dv2},
                     {recordFootprint.du1, recordFootprint.dv1},
                     {recordFootprint.du2, recordFootprint.dv2}};

  int longest = 0;
  float best = w[0].u * w[0].u + w[0].v * w[0].v;
  for (int i = 1; i < 4; ++i) {
    const float len = w[i].u * w[i].u + w[i].v * w[i].v;
    if (len > best) {
      best = len;
      longest = i;
    }
  }
  const Axis l = w[longest];

  // Ties between the two estimated axes go to the second one.
  int across = 0;
  float bestCross = std::fabs(w[0].v * -l.u + w[0].u * l.v);
  for (int i = 1; i < 4; ++i) {
    const float cross = std::fabs(w[i].v * -l.u + w[i].u * l.v);
    if (i == 1 ? cross >= bestCross : cross > bestCross) {
      bestCross = cross;
      across = i;
    }
  }
  const Axis p = w[across];
  return {p.u, p.v, l.u, l.v};
}
