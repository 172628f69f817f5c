// The memory dots (16 x 16 each, shown at about 8 x 8 pixels) and the memory centre (96 x 96).
//
// The dots tell their states apart by shape and colour: an empty ring; blue for a dot that holds
// settings, orange for the current dot; round for a persistent dot, square for a temporary one.
// A pressed dot is drawn darker, sunken and a pixel lower.
#include <QLinearGradient>
#include <QRadialGradient>

#include "Art.h"

namespace art {

namespace {

struct DotColours {
  QColor light, base, dark, rim;
};

DotColours ColoursOf(DotLook look) {
  switch (look) {
    case DotLook::Blue: return {QColor(150, 200, 255), QColor(40, 112, 210), QColor(20, 62, 140), QColor(14, 40, 96)};
    case DotLook::Orange: return {QColor(255, 214, 140), QColor(242, 132, 24), QColor(190, 80, 8), QColor(120, 48, 4)};
    case DotLook::Grey: return {QColor(226, 228, 232), QColor(160, 164, 172), QColor(120, 124, 132), QColor(90, 94, 102)};
    case DotLook::Empty: break;
  }
  return {QColor(250, 250, 250), QColor(236, 236, 238), QColor(200, 202, 206), QColor(112, 118, 130)};
}

QColor Darker(QColor c, int percent) { return c.darker(percent); }

}  // namespace

QImage MemoryDot(DotLook look, bool round, bool pressed) {
  QImage image = NewImage(16, 16, kDialogGrey);
  QPainter p(&image);
  Prepare(p);
  DotColours c = ColoursOf(look);
  const double shift = pressed ? 0.75 : 0.0;
  if (look == DotLook::Empty) {
    // An empty ring, hollow in the middle.
    QPointF centre(8.0, 8.0 + shift);
    p.setPen(QPen(pressed ? QColor(56, 62, 76) : c.rim, 2.0));
    p.setBrush(pressed ? QColor(196, 198, 204) : QColor(242, 242, 244));
    p.drawEllipse(centre, 5.5, 5.5);
    return image;
  }
  QRectF body = round ? QRectF(1.75, 1.75 + shift, 12.5, 12.5) : QRectF(2.0, 2.0 + shift, 12.0, 12.0);
  QRadialGradient fill(body.center(), 8.0, body.center() + QPointF(-2.5, -2.5));
  if (pressed) {
    fill.setColorAt(0.0, c.base);
    fill.setColorAt(1.0, Darker(c.dark, 130));
  } else {
    fill.setColorAt(0.0, c.light);
    fill.setColorAt(0.55, c.base);
    fill.setColorAt(1.0, c.dark);
  }
  p.setPen(QPen(pressed ? Darker(c.rim, 150) : c.rim, pressed ? 1.6 : 1.2));
  p.setBrush(fill);
  if (round)
    p.drawEllipse(body);
  else
    p.drawRoundedRect(body, 1.5, 1.5);
  return image;
}

// The memory centre: a light square frame. The dialog draws a dot's thumbnail over its inner
// square (inset 4 of 96); with no thumbnail the inside shows faint ripples.
QImage MemoryCentre() {
  const int size = 96;
  QImage image = NewImage(size, size, kDialogGrey);
  QPainter p(&image);
  Prepare(p);
  // Frame: a light band with a raised edge.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(248, 249, 251));
  p.drawRect(0, 0, size, size);
  p.setPen(QPen(QColor(255, 255, 255), 1.0));
  p.drawLine(QPointF(0.5, 0.5), QPointF(size - 0.5, 0.5));
  p.drawLine(QPointF(0.5, 0.5), QPointF(0.5, size - 0.5));
  p.setPen(QPen(QColor(150, 156, 168), 1.0));
  p.drawLine(QPointF(size - 0.5, 0.5), QPointF(size - 0.5, size - 0.5));
  p.drawLine(QPointF(0.5, size - 0.5), QPointF(size - 0.5, size - 0.5));
  // The inner square, slightly sunken.
  QRectF inner(4, 4, 88, 88);
  QLinearGradient fill(0, inner.top(), 0, inner.bottom());
  fill.setColorAt(0.0, QColor(230, 236, 244));
  fill.setColorAt(1.0, QColor(212, 222, 236));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRect(inner);
  p.setPen(QPen(QColor(176, 184, 198), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(inner.adjusted(-0.5, -0.5, 0.5, 0.5));
  // Faint ripple rings, flattened as water seen at a slant.
  p.setClipRect(inner);
  QPointF c = inner.center() + QPointF(0, 6);
  for (int i = 1; i <= 4; ++i) {
    p.setPen(QPen(QColor(255, 255, 255, 200 - 36 * i), 1.6));
    p.drawEllipse(c, 9.0 * i, 3.6 * i);
  }
  return image;
}

}  // namespace art
