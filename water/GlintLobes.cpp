#include "water/GlintLobes.h"

double SheenLobe(double x) {
  const double d = x - 0.92;
  if (d <= 0.0) return 0.0;
  return d * (0.110237 + d * (4.73301 + d * (133.759 + d * (2798.76 + d * 46240.4))));
}

double GlintLobe(double x) {
  const double d = x - 0.92;
  if (d <= 0.0) return 0.0;
  return d * (0.43816 + d * (14.0497 + d * (295.247 + d * (4573.13 + d * 55672.8))));
}

double SpecularGlint(const double n[3], const double l[3], const double d[3]) {
  const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
  const double r[3] = {d[0] - 2.0 * dn * n[0], d[1] - 2.0 * dn * n[1], d[2] - 2.0 * dn * n[2]};
  const double lr = l[0] * r[0] + l[1] * r[1] + l[2] * r[2];
  const double s = 1.0 - (1.0 - lr) * 1.3;
  const double lobe = GlintLobe(s > 0.0 ? s : 0.0);
  const double m = 1.0 + dn;  // 1 - cosN with cosN = -(D . N)
  double f = 0.98 * (m * m * m * m * m) + 0.02;
  if (f < 0.0) f = 0.0;
  if (f > 1.0) f = 1.0;
  return (f + 1.0) * (lobe * 2.70571) * 0.5;
}
