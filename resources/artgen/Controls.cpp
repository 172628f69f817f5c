// The pictures of the main dialog's own controls: slider tracks and thumb, the light pad, the
// group headers. Each is drawn at the pixel size the dialog shows it at its normal size (the light
// pad and the headers at twice that, so they stay crisp on large screens).
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "Art.h"

namespace art {

QImage NewImage(int width, int height, QColor fill) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

void Prepare(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont SansFont(double pixelSize, int weight) {
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    for (const char* name : {"Liberation Sans", "DejaVu Sans", "Arial"})
      if (families.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
    return QString::fromLatin1("Sans Serif");
  }();
  QFont font(family);
  font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  font.setWeight(QFont::Weight(weight));
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// ---- Slider tracks (135 x 13) ----
//
// The thumb (12 x 11) rides one pixel inside the track, its left edge from x 1 to x 122, so the
// groove runs the full width and ticks mark the thumb's centre at 0, 25, 50, 75 and 100 %.

QImage SliderTrack(bool wavesGroup) {
  const int w = 135, h = 13;
  QImage image = NewImage(w, h, kDialogGrey);
  QPainter p(&image);
  Prepare(p);
  // Ticks below the groove.
  p.setPen(QPen(QColor(150, 156, 168), 1.0));
  for (int i = 0; i <= 4; ++i) {
    double x = 1 + 6 + i * (121.0 / 4.0);
    p.drawLine(QPointF(std::floor(x) + 0.5, 10.5), QPointF(std::floor(x) + 0.5, 12.5));
  }
  // The groove: a sunken, rounded channel.
  QRectF groove(0.5, 3.5, w - 1.0, 6.0);
  QLinearGradient fill(0, groove.top(), 0, groove.bottom());
  if (wavesGroup) {
    fill.setColorAt(0.0, QColor(112, 152, 204));
    fill.setColorAt(0.45, QColor(160, 196, 236));
    fill.setColorAt(1.0, QColor(206, 226, 248));
  } else {
    fill.setColorAt(0.0, QColor(150, 156, 168));
    fill.setColorAt(0.45, QColor(198, 202, 212));
    fill.setColorAt(1.0, QColor(240, 242, 246));
  }
  p.setPen(QPen(wavesGroup ? QColor(64, 98, 150) : QColor(110, 118, 132), 1.0));
  p.setBrush(fill);
  p.drawRoundedRect(groove, 3.0, 3.0);
  // A highlight along the groove's lower lip makes it read as cut into the panel.
  p.setPen(QPen(QColor(255, 255, 255, 150), 1.0));
  p.drawLine(QPointF(3.0, 10.5), QPointF(w - 3.0, 10.5));
  return image;
}

// ---- Slider thumb (12 x 11, or 24 x 22 at scale 2) ----

QImage SliderThumb(int scale) {
  QImage image = NewImage(12 * scale, 11 * scale, kDialogGrey);
  QPainter p(&image);
  Prepare(p);
  p.scale(scale, scale);
  const double pen = scale == 1 ? 1.0 : 0.75;
  QRectF body(0.5, 0.5, 11.0, 10.0);
  QLinearGradient fill(0, 0, 0, 11);
  fill.setColorAt(0.0, QColor(255, 255, 255));
  fill.setColorAt(0.5, QColor(232, 238, 248));
  fill.setColorAt(1.0, QColor(188, 202, 224));
  p.setPen(QPen(kAccentDark, pen));
  p.setBrush(fill);
  p.drawRoundedRect(body, 2.5, 2.5);
  // Grip: two short lines in the product's blue.
  p.setPen(QPen(kAccent, pen * 1.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4.5, 3.0), QPointF(4.5, 8.0));
  p.drawLine(QPointF(7.5, 3.0), QPointF(7.5, 8.0));
  return image;
}

// ---- The light pad (170 x 170) ----
//
// The dialog draws the pad as a square of side w and puts the marker's corner at 41/85 w plus
// 33/85 w times the light's x and y, the marker being 6/85 w wide with its corner 2/85 w before
// that point. In this picture the marker's middle thus travels a circle of radius 66 around
// (84, 84), which the dome fills.
// The circle is a lit dome: the hemisphere of light directions seen from above, with rings at
// 30 and 60 degrees of elevation.

QImage LightPad() {
  const int size = 170;
  const QPointF centre(84.0, 84.0);
  const double radius = 66.0;
  QImage image = NewImage(size, size, kDialogGrey);
  QPainter p(&image);
  Prepare(p);
  // A dark, rounded panel behind the dome.
  QRectF panel(3.5, 3.5, size - 7.0, size - 7.0);
  QRadialGradient back(centre, 110);
  back.setColorAt(0.0, QColor(52, 66, 92));
  back.setColorAt(1.0, QColor(24, 30, 44));
  p.setPen(QPen(QColor(120, 128, 142), 1.0));
  p.setBrush(back);
  p.drawRoundedRect(panel, 14, 14);
  // The dome's shadow on the panel.
  QRadialGradient shadow(centre + QPointF(4, 6), radius + 10);
  shadow.setColorAt(0.80, QColor(0, 0, 0, 110));
  shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(centre + QPointF(4, 6), radius + 10, radius + 10);
  // The dome, lit from the upper left.
  QRadialGradient dome(centre, radius, centre + QPointF(-24, -28));
  // Kept light, so that the dialog's blue (and magenta) line to the marker shows all over it.
  dome.setColorAt(0.0, QColor(255, 255, 250));
  dome.setColorAt(0.25, QColor(238, 245, 255));
  dome.setColorAt(0.7, QColor(180, 210, 244));
  dome.setColorAt(0.93, QColor(128, 168, 222));
  dome.setColorAt(1.0, QColor(96, 136, 196));
  p.setBrush(dome);
  p.drawEllipse(centre, radius, radius);
  // Elevation rings and the two meridians.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(40, 80, 140, 70), 1.2, Qt::DashLine));
  for (double elevation : {30.0, 60.0}) {
    double r = radius * std::cos(elevation * M_PI / 180.0);
    p.drawEllipse(centre, r, r);
  }
  p.setPen(QPen(QColor(40, 80, 140, 50), 1.0));
  p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
  p.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));
  // The horizon: the dome's rim.
  p.setPen(QPen(QColor(226, 238, 255), 2.0));
  p.drawEllipse(centre, radius, radius);
  // The zenith.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 80, 140, 120));
  p.drawEllipse(centre, 2.0, 2.0);
  return image;
}

// ---- Group headers (90 x 30) ----
//
// Shown at 45 x 15 pixels at the dialog's normal size: one bold word with a short rule under it.

QImage GroupHeader(const QString& word) {
  const int w = 90, h = 30;
  QImage image = NewImage(w, h, kDialogGrey);
  QPainter p(&image);
  Prepare(p);
  QFont font = SansFont(20, QFont::Bold);
  QFontMetricsF metrics(font);
  while (metrics.horizontalAdvance(word) > w - 4 && font.pixelSize() > 10) {
    font.setPixelSize(font.pixelSize() - 1);
    metrics = QFontMetricsF(font);
  }
  p.setFont(font);
  p.setPen(kAccentDark);
  const double baseline = 20.5;
  p.drawText(QPointF(2.0, baseline), word);
  QLinearGradient rule(2, 0, w - 2, 0);
  rule.setColorAt(0.0, kAccent);
  rule.setColorAt(1.0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
  p.setPen(Qt::NoPen);
  p.setBrush(rule);
  p.drawRect(QRectF(2.0, 24.0, w - 4.0, 3.0));
  return image;
}

}  // namespace art
