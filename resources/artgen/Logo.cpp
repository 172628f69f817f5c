// The About box's logo (600 x 246): the product's name standing on a horizon, mirrored in water
// below it. The reflection is the name's own picture flipped, rippled row by row and faded with
// depth, the way the filter itself mirrors an image.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "Art.h"

namespace art {

namespace {

constexpr int kWidth = 600, kHeight = 246, kHorizon = 150;

// The name alone on a transparent image, its baseline on the horizon.
QImage NameLayer() {
  QImage layer = NewImage(kWidth, kHeight);
  QPainter p(&layer);
  Prepare(p);
  QFont font = SansFont(118, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
  QPainterPath name;
  name.addText(0, 0, font, QStringLiteral("Nuvra"));
  QRectF box = name.boundingRect();
  name.translate((kWidth - box.width()) / 2 - box.left(), kHorizon - 4);
  QLinearGradient ink(0, kHorizon - 90, 0, kHorizon);
  ink.setColorAt(0.0, QColor(58, 132, 214));
  ink.setColorAt(1.0, QColor(16, 52, 112));
  p.setPen(QPen(QColor(12, 36, 80), 1.5));
  p.setBrush(ink);
  p.drawPath(name);
  return layer;
}

}  // namespace

QImage Logo() {
  QImage image = NewImage(kWidth, kHeight, Qt::white);
  QPainter p(&image);
  Prepare(p);
  // Sky: white into a pale blue at the horizon, with a soft sun glow behind the name.
  QLinearGradient sky(0, 0, 0, kHorizon);
  sky.setColorAt(0.0, QColor(255, 255, 255));
  sky.setColorAt(1.0, QColor(214, 232, 250));
  p.fillRect(QRectF(0, 0, kWidth, kHorizon), sky);
  QRadialGradient glow(QPointF(kWidth / 2.0, kHorizon), 260);
  glow.setColorAt(0.0, QColor(255, 244, 214, 200));
  glow.setColorAt(1.0, QColor(255, 244, 214, 0));
  p.fillRect(QRectF(0, 0, kWidth, kHorizon), glow);
  // Water: deepening blue toward the viewer.
  QLinearGradient water(0, kHorizon, 0, kHeight);
  water.setColorAt(0.0, QColor(120, 170, 222));
  water.setColorAt(1.0, QColor(22, 64, 130));
  p.fillRect(QRectF(0, kHorizon, kWidth, kHeight - kHorizon), water);

  const QImage name = NameLayer();
  // The reflection, row by row: row d below the horizon mirrors row d above it, shifted sideways
  // by waves that grow with the distance from the horizon, and fades out with depth.
  QImage reflection = NewImage(kWidth, kHeight);
  for (int y = kHorizon; y < kHeight; ++y) {
    int d = y - kHorizon;
    double depth = double(d) / (kHeight - kHorizon);
    int source = kHorizon - 1 - int(d * 1.08);
    if (source < 0) break;
    double shift = (0.8 + 4.5 * depth) * std::sin(d * 0.30 + 0.8 * std::sin(d * 0.07)) +
                   1.5 * depth * std::sin(d * 0.13 + 1.3);
    // Rows on the waves' far slopes catch less of the name: gentle bands across the reflection.
    double alpha = 0.55 * (1.0 - depth) * (1.0 - depth) * (0.82 + 0.18 * std::sin(d * 0.9));
    const QRgb* in = reinterpret_cast<const QRgb*>(name.constScanLine(source));
    QRgb* out = reinterpret_cast<QRgb*>(reflection.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      double sx = x - shift;
      int x0 = int(std::floor(sx));
      double f = sx - x0;
      auto at = [&](int i) { return (i >= 0 && i < kWidth) ? in[i] : 0u; };
      QRgb a = at(x0), b = at(x0 + 1);
      auto mix = [&](int ca, int cb) { return ca * (1.0 - f) + cb * f; };
      double r = mix(qRed(a), qRed(b)), g = mix(qGreen(a), qGreen(b)), bl = mix(qBlue(a), qBlue(b));
      double al = mix(qAlpha(a), qAlpha(b));
      // Premultiplied values: scaling all four keeps the colour and fades it.
      out[x] = qRgba(int(r * alpha), int(g * alpha), int(bl * alpha), int(al * alpha));
    }
  }
  p.drawImage(0, 0, reflection);
  // Glints on the water: short bright dashes under the name.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 14; ++i) {
    double y = kHorizon + 6 + (i * 37 % 76);
    double x = 60 + (i * 173 % 480);
    double len = 8 + (i * 7 % 14) * (1.0 + (y - kHorizon) / 60.0);
    p.setBrush(QColor(255, 255, 255, 60 - int((y - kHorizon) * 0.4)));
    p.drawRoundedRect(QRectF(x, y, len, 1.4), 0.7, 0.7);
  }
  // The horizon line and the name itself.
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
  p.drawLine(QPointF(0, kHorizon + 0.5), QPointF(kWidth, kHorizon + 0.5));
  p.drawImage(0, 0, name);
  // The tagline.
  p.setFont(SansFont(17, QFont::Normal));
  p.setPen(QColor(255, 255, 255, 230));
  QRectF tag(0, kHeight - 34, kWidth - 22, 24);
  p.drawText(tag, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("draws lying water"));
  return image;
}

}  // namespace art
