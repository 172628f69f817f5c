// The dialog's icons (64 x 64, drawn on a 32-unit grid with strokes that survive scaling down to
// 16 pixels) and the preview's two cursors (32 x 32).
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "Art.h"

namespace art {

namespace {

const QColor kPaper(252, 252, 252);
const QColor kGreen(52, 146, 72);
const QColor kFolder(236, 190, 84);

QPen Stroke(QColor colour, double width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// An arrowhead at `tip` pointing along `angle` (degrees, 0 = right, y down).
void ArrowHead(QPainter& p, QPointF tip, double angle, double length, QColor colour) {
  double a = angle * M_PI / 180.0;
  QPointF back(-std::cos(a) * length, -std::sin(a) * length);
  QPointF side(-std::sin(a) * length * 0.62, std::cos(a) * length * 0.62);
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(tip + back + side);
  head.lineTo(tip + back - side);
  head.closeSubpath();
  p.setPen(Stroke(colour, 1.0));
  p.setBrush(colour);
  p.drawPath(head);
}

void Magnifier(QPainter& p, bool plus) {
  p.setPen(Stroke(kInk, 5.0));
  p.drawLine(QPointF(19.5, 19.5), QPointF(27.5, 27.5));
  QRadialGradient glass(QPointF(11, 11), 10);
  glass.setColorAt(0.0, QColor(255, 255, 255));
  glass.setColorAt(1.0, QColor(206, 226, 248));
  p.setPen(Stroke(kInk, 3.0));
  p.setBrush(glass);
  p.drawEllipse(QPointF(13, 13), 9, 9);
  p.setPen(Stroke(kAccent, 3.0));
  p.drawLine(QPointF(8.5, 13), QPointF(17.5, 13));
  if (plus) p.drawLine(QPointF(13, 8.5), QPointF(13, 17.5));
}

void Die(QPainter& p) {
  QLinearGradient face(0, 4, 0, 28);
  face.setColorAt(0.0, QColor(255, 255, 255));
  face.setColorAt(1.0, QColor(220, 226, 236));
  p.setPen(Stroke(kInk, 2.5));
  p.setBrush(face);
  p.drawRoundedRect(QRectF(4.5, 4.5, 23, 23), 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  for (QPointF pip : {QPointF(10.5, 10.5), QPointF(21.5, 10.5), QPointF(16, 16), QPointF(10.5, 21.5),
                      QPointF(21.5, 21.5)})
    p.drawEllipse(pip, 2.6, 2.6);
}

void Sprout(QPainter& p) {
  // New random seed: a seedling rising from the soil.
  p.setPen(Stroke(QColor(120, 84, 48), 3.0));
  p.setBrush(QColor(170, 122, 74));
  p.drawChord(QRectF(5, 22, 22, 12), 0, 180 * 16);
  p.setPen(Stroke(kGreen.darker(130), 2.6));
  p.setBrush(Qt::NoBrush);
  QPainterPath stem;
  stem.moveTo(16, 27);
  stem.cubicTo(16, 22, 15, 18, 16, 13);
  p.drawPath(stem);
  QPainterPath left;
  left.moveTo(16, 16);
  left.cubicTo(12, 8, 6, 8, 4, 9);
  left.cubicTo(5, 15, 10, 18, 16, 16);
  QPainterPath right;
  right.moveTo(16, 13);
  right.cubicTo(18, 5, 24, 3, 28, 4);
  right.cubicTo(28, 10, 23, 14, 16, 13);
  p.setPen(Stroke(kGreen.darker(140), 1.6));
  p.setBrush(kGreen);
  p.drawPath(left);
  p.setBrush(kGreen.lighter(125));
  p.drawPath(right);
}

void Folder(QPainter& p) {
  // Load: an open folder with an arrow leaving it.
  p.setPen(Stroke(kInk.lighter(130), 2.0));
  p.setBrush(kFolder.darker(115));
  QPainterPath back;
  back.moveTo(3, 27);
  back.lineTo(3, 9);
  back.lineTo(10, 9);
  back.lineTo(13, 12);
  back.lineTo(25, 12);
  back.lineTo(25, 27);
  back.closeSubpath();
  p.drawPath(back);
  QPainterPath front;
  front.moveTo(3, 27);
  front.lineTo(7, 16);
  front.lineTo(29, 16);
  front.lineTo(25, 27);
  front.closeSubpath();
  p.setBrush(kFolder);
  p.drawPath(front);
  p.setPen(Stroke(kAccent, 3.2));
  p.drawLine(QPointF(18, 21), QPointF(18, 7));
  ArrowHead(p, QPointF(18, 1.5), -90, 6.5, kAccent);
}

void Disk(QPainter& p) {
  // Save: a disk.
  QPainterPath body;
  body.moveTo(4.5, 4.5);
  body.lineTo(23.5, 4.5);
  body.lineTo(27.5, 8.5);
  body.lineTo(27.5, 27.5);
  body.lineTo(4.5, 27.5);
  body.closeSubpath();
  p.setPen(Stroke(kAccentDark, 2.2));
  p.setBrush(kAccent);
  p.drawPath(body);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(232, 238, 246));
  p.drawRect(QRectF(9, 4.5, 13, 8));
  p.setBrush(kAccentDark);
  p.drawRect(QRectF(17.5, 6, 3, 5));
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(8, 16.5, 16, 9.5), 1.5, 1.5);
  p.setPen(Stroke(QColor(170, 180, 196), 1.2));
  p.drawLine(QPointF(10.5, 19.5), QPointF(21.5, 19.5));
  p.drawLine(QPointF(10.5, 22.5), QPointF(21.5, 22.5));
}

void CurvedArrow(QPainter& p, bool full) {
  if (full) {
    // Reset: a circular arrow around the default point.
    p.setPen(Stroke(kInk, 3.4));
    p.setBrush(Qt::NoBrush);
    QRectF ring(6, 6, 20, 20);
    p.drawArc(ring, 120 * 16, 270 * 16);
    // The arc runs counter-clockwise on screen and ends at 30 degrees, heading up and to the left
    // (-120 degrees with y pointing down); the head continues it.
    double a = 30.0 * M_PI / 180.0;
    QPointF end(16 + 10 * std::cos(a), 16 - 10 * std::sin(a));
    double heading = -120.0 * M_PI / 180.0;
    ArrowHead(p, end + QPointF(std::cos(heading), std::sin(heading)) * 8.0, -120, 8.0, kInk);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawEllipse(QPointF(16, 16), 3.4, 3.4);
    return;
  }
  // Undo: an arrow bending back to the left.
  p.setPen(Stroke(kAccent, 3.6));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(9, 13);
  path.lineTo(19, 13);
  path.cubicTo(25.5, 13, 28, 17, 28, 20.5);
  path.cubicTo(28, 24, 25.5, 27.5, 19, 27.5);
  path.lineTo(13, 27.5);
  p.drawPath(path);
  ArrowHead(p, QPointF(2.5, 13), 180, 9.5, kAccent);
}

void NextMode(QPainter& p) {
  // Next blend mode: a bold double chevron, legible at 16 pixels.
  p.setPen(Stroke(kInk, 4.2));
  p.setBrush(Qt::NoBrush);
  for (double x : {6.0, 16.0}) {
    QPainterPath chevron;
    chevron.moveTo(x, 7);
    chevron.lineTo(x + 9, 16);
    chevron.lineTo(x, 25);
    p.drawPath(chevron);
  }
}

void Layers(QPainter& p) {
  // PSD: three stacked layers.
  const QColor fills[3] = {kAccentDark, kAccent, kAccentLight};
  for (int i = 0; i < 3; ++i) {
    double y = 21.0 - i * 6.5;
    QPainterPath sheet;
    sheet.moveTo(16, y - 6.5);
    sheet.lineTo(29, y);
    sheet.lineTo(16, y + 6.5);
    sheet.lineTo(3, y);
    sheet.closeSubpath();
    p.setPen(Stroke(kInk, 1.8));
    p.setBrush(fills[i]);
    p.drawPath(sheet);
  }
}

void Markup(QPainter& p) {
  // HTML: angle brackets around a slash, legible at 16 pixels.
  p.setPen(Stroke(kAccent, 3.6));
  p.setBrush(Qt::NoBrush);
  QPainterPath left;
  left.moveTo(10, 8);
  left.lineTo(3, 16);
  left.lineTo(10, 24);
  QPainterPath right;
  right.moveTo(22, 8);
  right.lineTo(29, 16);
  right.lineTo(22, 24);
  p.drawPath(left);
  p.drawPath(right);
  p.setPen(Stroke(kInk, 3.2));
  p.drawLine(QPointF(18.5, 5.5), QPointF(13.5, 26.5));
}

void Information(QPainter& p) {
  QRadialGradient disc(QPointF(12, 10), 18);
  disc.setColorAt(0.0, kAccentLight);
  disc.setColorAt(1.0, kAccent);
  p.setPen(Stroke(kAccentDark, 1.8));
  p.setBrush(disc);
  p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(16, 9.5), 2.6, 2.6);
  p.drawRoundedRect(QRectF(13.6, 13.5, 4.8, 11.5), 1.2, 1.2);
}

void ProductMark(QPainter& p) {
  // The About icon: the product's mark, an N above its reflection in water.
  QRectF tile(2, 2, 28, 28);
  QPainterPath clip;
  clip.addRoundedRect(tile, 6.5, 6.5);
  p.setClipPath(clip);
  QLinearGradient sky(0, 2, 0, 17);
  sky.setColorAt(0.0, QColor(196, 224, 252));
  sky.setColorAt(1.0, QColor(252, 252, 255));
  p.fillRect(QRectF(2, 2, 28, 15), sky);
  QLinearGradient water(0, 17, 0, 30);
  water.setColorAt(0.0, QColor(70, 130, 204));
  water.setColorAt(1.0, QColor(20, 58, 120));
  p.fillRect(QRectF(2, 17, 28, 13), water);
  QPainterPath n;
  n.moveTo(8, 17);
  n.lineTo(8, 5);
  n.lineTo(12, 5);
  n.lineTo(20, 11.5);
  n.lineTo(20, 5);
  n.lineTo(24, 5);
  n.lineTo(24, 17);
  n.lineTo(20, 17);
  n.lineTo(12, 10.5);
  n.lineTo(12, 17);
  n.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kAccentDark);
  p.drawPath(n);
  // The reflection: the N mirrored, squashed and faded.
  p.save();
  p.translate(0, 34);
  p.scale(1, -1);
  p.translate(0, 17);
  p.scale(1, 0.6);
  p.translate(0, -17);
  p.setBrush(QColor(190, 216, 248, 150));
  p.drawPath(n);
  p.restore();
  // Ripples break the reflection into bands.
  p.setBrush(QColor(40, 88, 160, 200));
  for (double y : {20.2, 23.6}) p.drawRect(QRectF(2, y, 28, 1.0));
  p.setClipping(false);
  p.setPen(Stroke(kAccentDark, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(tile, 6.5, 6.5);
}

void LightMarker(QPainter& p) {
  // The light's marker on the pad: a small sun, bright with a dark rim (shown about 6 pixels wide).
  QRadialGradient sun(QPointF(13, 13), 16);
  sun.setColorAt(0.0, QColor(255, 255, 236));
  sun.setColorAt(0.5, QColor(255, 222, 70));
  sun.setColorAt(1.0, QColor(236, 150, 20));
  p.setPen(Stroke(QColor(60, 40, 10), 4.0));
  p.setBrush(sun);
  p.drawEllipse(QPointF(16, 16), 12.5, 12.5);
}

}  // namespace

QImage Icon(int id) {
  QImage image = NewImage(kIconSize, kIconSize);
  QPainter p(&image);
  Prepare(p);
  p.scale(kIconSize / 32.0, kIconSize / 32.0);
  switch (id) {
    case 5: Magnifier(p, true); break;
    case 169: Magnifier(p, false); break;
    case 164: Sprout(p); break;
    case 184: Die(p); break;
    case 185: Folder(p); break;
    case 186: Disk(p); break;
    case 187: CurvedArrow(p, false); break;
    case 188: NextMode(p); break;
    case 192: ProductMark(p); break;
    case 225: CurvedArrow(p, true); break;
    case 234: Layers(p); break;
    case 235: Markup(p); break;
    case 236: Information(p); break;
    case 308: LightMarker(p); break;
    default: return QImage();
  }
  return image;
}

// ---- Cursors ----
//
// 109: over the preview, where a click picks the ripple centre: a crosshair, hot spot in its middle.
// 107: while the view is dragged: a four-way move cross, hot spot in its middle.

Cursor PreviewCursor(int id) {
  Cursor cursor;
  cursor.image = NewImage(kCursorSize, kCursorSize);
  cursor.hotX = 15;
  cursor.hotY = 15;
  QPainter p(&cursor.image);
  Prepare(p);
  const QPointF c(15.5, 15.5);
  if (id == 109) {
    QPainterPath cross;
    for (auto [a, b] : {std::pair{QPointF(1.5, 15.5), QPointF(11.5, 15.5)}, {QPointF(19.5, 15.5), QPointF(29.5, 15.5)},
                        {QPointF(15.5, 1.5), QPointF(15.5, 11.5)}, {QPointF(15.5, 19.5), QPointF(15.5, 29.5)}}) {
      cross.moveTo(a);
      cross.lineTo(b);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3.6, Qt::SolidLine, Qt::SquareCap));
    p.drawPath(cross);
    p.drawEllipse(c, 5.5, 5.5);
    p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::SquareCap));
    p.drawPath(cross);
    p.drawEllipse(c, 5.5, 5.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(c, 1.1, 1.1);
  } else if (id == 107) {
    QPainterPath shape;
    // A cross with an arrowhead at each of its four ends.
    const double arm = 2.2, headWidth = 6.5, headLength = 6.5, reach = 14.0;
    for (int k = 0; k < 4; ++k) {
      QTransform t;
      t.translate(c.x(), c.y());
      t.rotate(90.0 * k);
      QPainterPath part;
      part.moveTo(-arm, -arm);
      part.lineTo(reach - headLength, -arm);
      part.lineTo(reach - headLength, -headWidth);
      part.lineTo(reach, 0);
      part.lineTo(reach - headLength, headWidth);
      part.lineTo(reach - headLength, arm);
      part.lineTo(-arm, arm);
      part.closeSubpath();
      shape = shape.united(t.map(part));
    }
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::white);
    p.drawPath(shape);
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::black);
    p.drawPath(shape);
  } else {
    return Cursor{};
  }
  return cursor;
}

}  // namespace art
