#include "water/GlitterBrdf.h"

#include <cmath>

#include "water/Erfc.h"

namespace {

inline double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

constexpr double kSqrtPi = 1.77245385091;

}  // namespace

float Lambda(float mu, double s) {
  const double m = mu;
  const float v = static_cast<float>(m / std::sqrt((1.0 - m * m) * 2.0 * s));
  const double vd = v;
  const double r = (std::exp(-vd * vd) - Erfc(v) * vd * kSqrtPi) / (vd * 2.0 * kSqrtPi);
  // Grazing directions (mu at or past 1 after rounding) give no number; the
  // masking term tends to 0 there, like any negative result.
  return r > 0.0 ? static_cast<float>(r) : 0.0f;
}

float GlitterBrdf(const double l[3], const double v[3], const double n[3], const double tx[3],
                  const double ty[3], const double sigma2[2]) {
  if (Dot(n, l) < 0.0) return 0.0f;

  double h[3] = {l[0] + v[0], l[1] + v[1], l[2] + v[2]};
  const double len = std::sqrt(Dot(h, h));
  if (len > 0.0) {
    h[0] /= len;
    h[1] /= len;
    h[2] /= len;
  }

  const double zh = Dot(h, n);
  const float zetaX = static_cast<float>(Dot(h, tx) / zh);
  const float zetaY = static_cast<float>(Dot(h, ty) / zh);
  float zl = static_cast<float>(Dot(l, n));
  float zv = static_cast<float>(Dot(v, n));

  const float zetaX2 = zetaX * zetaX;
  const float zetaY2 = zetaY * zetaY;
  const double p = std::exp(-0.5 * (zetaX2 / sigma2[0] + zetaY2 / sigma2[1])) /
                   (std::sqrt(sigma2[0] * sigma2[1]) * 6.283185307);

  const float tanV = static_cast<float>(std::atan2(Dot(v, ty), Dot(v, tx)));
  const float cosV2 = 1.0f / (tanV * tanV + 1.0f);
  const double sigmaV2 = (1.0 - cosV2) * sigma2[1] + cosV2 * sigma2[0];
  const float tanL = static_cast<float>(std::atan2(Dot(l, ty), Dot(l, tx)));
  const float cosL2 = 1.0f / (tanL * tanL + 1.0f);
  const double sigmaL2 = (1.0 - cosL2) * sigma2[1] + cosL2 * sigma2[0];

  const double m = 1.0 - Dot(v, h);
  const float fresnel = static_cast<float>(0.98 * (m * m * m * m * m) + 0.02);

  if (zl < 0.01f) zl = 0.01f;
  if (zv < 0.01f) zv = 0.01f;

  const float zh2 = static_cast<float>(zh * zh);
  const double denom =
      (Lambda(zl, sigmaL2) + 1.0 + Lambda(zv, sigmaV2)) * zv * zh2 * zh2 * 4.0;
  return static_cast<float>(fresnel * p / denom);
}
