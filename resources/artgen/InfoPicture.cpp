// The information picture (726 x 450, and 1452 x 900 for double-resolution screens): a small
// drawing of the main dialog with numbered marks, and a legend that says what each part does.
// The drawing is laid out from the dialog's own template positions (dialog units).
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "Art.h"

namespace art {

namespace {

// Paints one fixed 726 x 450 layout and returns it as an image enlarged by a whole-number scale.
// InfoPicture prepares the painter and has MiniDialog paint the dialog, which passes boxes in
// dialog units to the control painters; At and Box turn those units into picture pixels. The
// helpers share that one painter and mostly leave their last pen, brush and font set, so code that
// follows them sets what it needs. kLegend feeds both the badges on the drawing and the rows
// beside it, so an entry's place in the table is the number that ties the two together.
constexpr int kWidth = 726, kHeight = 450;

// Dialog units to picture pixels: a dialog unit is 1.5 x 1.625 pixels at 96 dpi; the drawing
// shows the dialog at 0.38 of that.
constexpr double kMiniScale = 0.38;
const QPointF kMiniOrigin(14, 58);

// One unit becomes 0.57 pixels across and 0.6175 down, counted from kMiniOrigin. The dialog's far
// corner (671, 424) lands at about (396.5, 319.8), which leaves the legend free to start at x =
// 408.
QPointF At(double x, double y) { return kMiniOrigin + QPointF(x * 1.5 * kMiniScale, y * 1.625 * kMiniScale); }
// Both corners go through At, so a box that is square in dialog units comes out slightly taller
// than wide: 16 x 16 units give 9.12 x 9.88 pixels. Callers that need a true square correct for
// this themselves.
QRectF Box(double x, double y, double w, double h) { return QRectF(At(x, y), At(x + w, y + h)); }

// Draws one slider row with its top at y in dialog units. `position` runs from 0 (knob at the left
// end) to 1 (right end); `waves` picks the blue groove instead of the grey one.
void Track(QPainter& p, double y, double position, bool waves) {
  QRectF r = Box(95, y, 90, 8);
  QRectF groove(r.left(), r.center().y() - 1.6, r.width(), 3.2);
  p.setPen(QPen(waves ? QColor(64, 98, 150) : QColor(110, 118, 132), 0.6));
  p.setBrush(waves ? QColor(160, 196, 236) : QColor(206, 210, 218));
  p.drawRoundedRect(groove, 1.6, 1.6);
  // The 6-pixel knob width is taken off the travel so that position 1 ends flush with the track:
  // the track is 51.3 pixels wide, so 0.5 puts the knob's left edge 22.65 pixels in.
  double x = r.left() + position * (r.width() - 6);
  p.setPen(QPen(kAccentDark, 0.6));
  p.setBrush(QColor(240, 244, 250));
  p.drawRoundedRect(QRectF(x, r.top(), 6, r.height()), 1.2, 1.2);
  // The label to the left and the edit field to the right, as plain shapes.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 154, 162));
  QRectF label = Box(58, y + 1.5, 27, 5);
  p.drawRoundedRect(label, 1, 1);
  p.setPen(QPen(QColor(130, 136, 146), 0.6));
  p.setBrush(Qt::white);
  p.drawRect(Box(193, y - 1, 25, 10));
}

// `r` is already in picture pixels, and `icon` is an id that Icon() knows, or 0 for a button with
// only text.
void Button(QPainter& p, QRectF r, int icon, const QString& text = QString()) {
  QLinearGradient face(0, r.top(), 0, r.bottom());
  face.setColorAt(0.0, QColor(252, 252, 252));
  face.setColorAt(1.0, QColor(222, 224, 228));
  p.setPen(QPen(QColor(140, 146, 156), 0.7));
  p.setBrush(face);
  p.drawRoundedRect(r, 1.5, 1.5);
  if (icon > 0) {
    // The shorter side sets the icon's size, so it stays square and keeps a one-pixel margin
    // there: a 41 x 18 unit button is about 23.4 x 11.1 pixels and gets a 9.1-pixel icon.
    double side = std::min(r.width(), r.height()) - 2.0;
    p.drawImage(QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), Icon(icon));
  }
  if (!text.isEmpty()) {
    p.setFont(SansFont(7, QFont::Normal));
    p.setPen(kInk);
    p.drawText(r, Qt::AlignCenter, text);
  }
}

void Combo(QPainter& p, double y) {
  QRectF r = Box(95, y, 90, 12);
  p.setPen(QPen(QColor(130, 136, 146), 0.6));
  p.setBrush(Qt::white);
  p.drawRect(r);
  // The drop-down part is a square as wide as the box is high, set against the right edge.
  QRectF arrow(r.right() - r.height(), r.top(), r.height(), r.height());
  p.setBrush(QColor(228, 230, 234));
  p.drawRect(arrow);
  QPainterPath tri;
  tri.moveTo(arrow.center() + QPointF(-1.8, -0.9));
  tri.lineTo(arrow.center() + QPointF(1.8, -0.9));
  tri.lineTo(arrow.center() + QPointF(0, 1.3));
  tri.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPath(tri);
  p.setBrush(QColor(170, 174, 182));
  p.drawRoundedRect(QRectF(r.left() + 2, r.center().y() - 1.2, r.width() * 0.45, 2.4), 1, 1);
}

// A little landscape with its water, standing for the filtered image in the preview.
void PreviewScene(QPainter& p, QRectF r) {
  // The clip set next would also cut off the buttons and status line painted afterwards, so the
  // state is saved here and restored at the end.
  p.save();
  p.setClipRect(r);
  double horizon = r.top() + r.height() * 0.52;
  QLinearGradient sky(0, r.top(), 0, horizon);
  sky.setColorAt(0.0, QColor(150, 196, 240));
  sky.setColorAt(1.0, QColor(236, 244, 252));
  p.fillRect(QRectF(r.left(), r.top(), r.width(), horizon - r.top()), sky);
  QPainterPath hills;
  hills.moveTo(r.left(), horizon);
  // The curve heights are fixed pixels above the horizon while the widths follow `r`, so a much
  // smaller preview would need lower hills.
  hills.cubicTo(r.left() + r.width() * 0.2, horizon - 46, r.left() + r.width() * 0.35, horizon - 10,
                r.left() + r.width() * 0.5, horizon - 30);
  hills.cubicTo(r.left() + r.width() * 0.65, horizon - 52, r.left() + r.width() * 0.8, horizon - 8, r.right(),
                horizon - 24);
  hills.lineTo(r.right(), horizon);
  hills.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(88, 136, 96));
  p.drawPath(hills);
  p.setBrush(QColor(255, 226, 150));
  QPointF sun(r.left() + r.width() * 0.72, r.top() + r.height() * 0.2);
  p.drawEllipse(sun, 9, 9);
  // The water: the hills and the sun mirrored, darker, with ripples around a centre.
  QLinearGradient water(0, horizon, 0, r.bottom());
  water.setColorAt(0.0, QColor(110, 160, 210));
  water.setColorAt(1.0, QColor(30, 70, 130));
  p.fillRect(QRectF(r.left(), horizon, r.width(), r.bottom() - horizon), water);
  QTransform mirror;
  // Qt applies the last call first: y is negated, then moved down by twice the horizon, giving 2 *
  // horizon - y. A point 30 pixels above the horizon lands 30 below it, and the horizon stays put.
  mirror.translate(0, 2 * horizon);
  mirror.scale(1, -1);
  p.setBrush(QColor(60, 104, 100, 150));
  p.drawPath(mirror.map(hills));
  // The sun's glitter: short bright dashes in a column under it.
  for (int i = 0; i < 7; ++i) {
    // Going down, the dashes shrink from 16 to 6.4 pixels and their alpha falls from 190 to 82.
    // The (i % 2) term centres them alternately one pixel left and one pixel right of the sun.
    double y = horizon + 5 + i * 6.5, half = 9 - i * 0.8;
    p.setBrush(QColor(255, 244, 200, 190 - 18 * i));
    p.drawRoundedRect(QRectF(sun.x() - half + (i % 2) * 2, y, 2 * half - 2, 1.6), 0.8, 0.8);
  }
  QPointF ripple(r.left() + r.width() * 0.4, horizon + (r.bottom() - horizon) * 0.55);
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 4; ++i) {
    // The rings grow from 11 x 3.4 to 44 x 13.6 in radius, flattened as if seen at a slant, while
    // alpha drops from 125 to 50.
    p.setPen(QPen(QColor(255, 255, 255, 150 - 25 * i), 1.0));
    p.drawEllipse(ripple, 11.0 * i, 3.4 * i);
  }
  p.setPen(QPen(QColor(255, 255, 255, 220), 1.0));
  p.drawLine(ripple + QPointF(-3, 0), ripple + QPointF(3, 0));
  p.drawLine(ripple + QPointF(0, -3), ripple + QPointF(0, 3));
  p.restore();
}

// Paints back to front: the frame first, three pixels larger than the dialog on each side, then
// the controls on top of it.
void MiniDialog(QPainter& p) {
  QRectF frame = Box(0, 0, 671, 424);
  p.setPen(QPen(QColor(150, 156, 168), 1.0));
  p.setBrush(kDialogGrey);
  p.drawRoundedRect(frame.adjusted(-3, -3, 3, 3), 4, 4);
  // Group headers.
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  for (double y : {10.0, 88.0, 231.0}) p.drawRect(Box(11, y + 6, 30, 1.2));
  // Sliders.
  const double positions[] = {0.55, 0.1, 0.4, 0.3, 0.5, 0.35, 0.6, 0.45, 0.15, 0.5, 0.3, 0.7};
  const double rows[] = {12, 26, 39, 52, 66, 105, 118, 132, 146, 231, 245, 258};
  for (int i = 0; i < 12; ++i) Track(p, rows[i], positions[i], i >= 5 && i < 9);
  Combo(p, 87);
  Combo(p, 289);
  Button(p, Box(190, 289, 11, 11), 188);
  // Colour buttons and the light pad.
  p.setPen(QPen(QColor(110, 116, 128), 0.7));
  p.setBrush(QColor(40, 100, 170));
  p.drawRect(Box(95, 185, 13, 13));
  p.setBrush(QColor(255, 250, 220));
  p.drawRect(Box(201, 186, 13, 13));
  QRectF pad = Box(143, 167, 56, 56);
  // Box gives 31.9 x 34.6 pixels here; the height is cut to the width so the dome stays round.
  pad.setHeight(pad.width());
  QImage padImage = LightPad();
  p.drawImage(pad, padImage);
  // Picture buttons.
  Button(p, Box(95, 316, 41, 18), 185);
  Button(p, Box(146, 316, 41, 18), 186);
  Button(p, Box(95, 340, 41, 18), 184);
  Button(p, Box(146, 340, 41, 18), 164);
  Button(p, Box(95, 365, 41, 18), 187);
  Button(p, Box(146, 365, 41, 18), 225);
  Button(p, Box(95, 390, 41, 18), 234);
  // The preview.
  QRectF preview = Box(237, 0, 431, 303);
  p.setPen(QPen(Qt::black, 0.8));
  p.setBrush(Qt::white);
  p.drawRect(preview);
  PreviewScene(p, preview.adjusted(12, 6, -12, -6));
  Button(p, Box(475, 331, 11, 11), 169);
  Button(p, Box(489, 330, 23, 12), 0, QStringLiteral("50%"));
  Button(p, Box(515, 331, 11, 11), 5);
  Button(p, Box(652, 330, 11, 11), 235);
  p.drawImage(Box(337, 329, 16, 16), Icon(236));
  // Status line, memory ring and centre, About icon, Cancel and OK.
  p.setFont(SansFont(7, QFont::Normal));
  p.setPen(kInk);
  p.drawText(Box(335, 361, 332, 12), Qt::AlignCenter, QStringLiteral("dot 3"));
  // The factor 1.5 / 1.625 cancels the unequal unit sizes, so the picture is 36.48 pixels both
  // ways.
  p.drawImage(Box(236, 330, 64, 64 * 1.5 / 1.625), MemoryCentre());
  // Top left corners of the ring's dots in dialog units, in order around the centre; the loop
  // below picks the special looks by index.
  const double dots[25][2] = {{225, 325}, {227, 333}, {227, 341}, {225, 349}, {222, 357}, {219, 365}, {219, 373},
                              {222, 380}, {226, 387}, {232, 393}, {239, 398}, {247, 404}, {256, 407}, {266, 410},
                              {276, 410}, {285, 407}, {294, 404}, {302, 398}, {308, 391}, {312, 383}, {315, 374},
                              {315, 365}, {312, 356}, {308, 348}, {302, 340}};
  for (int i = 0; i < 25; ++i) {
    // One dot is current and two are filled; index 9 is also the one that is not round, so the
    // drawing shows each look the key under it explains.
    DotLook look = i == 2 ? DotLook::Orange : (i == 5 || i == 9 ? DotLook::Blue : DotLook::Empty);
    p.drawImage(Box(dots[i][0], dots[i][1], 5, 5), MemoryDot(look, i != 9, false));
  }
  p.drawImage(Box(10, 389, 20, 20), Icon(192));
  Button(p, Box(335, 390, 41, 18), 0, QStringLiteral("Cancel"));
  Button(p, Box(621, 390, 41, 18), 0, QStringLiteral("OK"));
}

// `centre` is in picture pixels, so the same badge serves the drawing, through At, and the legend
// rows.
void Badge(QPainter& p, QPointF centre, int number) {
  p.setPen(QPen(Qt::white, 1.4));
  p.setBrush(kOrange);
  p.drawEllipse(centre, 7.5, 7.5);
  p.setFont(SansFont(9.5, QFont::Bold));
  p.setPen(Qt::white);
  p.drawText(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), Qt::AlignCenter, QString::number(number));
}

struct LegendEntry {
  double x, y;  // the badge's place on the drawing, in dialog units
  const char* name;
  const char* text;
};

// Order matters: entry n gets badge n in both places. The strings are read as UTF-8, which the
// escapes for the quote marks rely on. Sixteen rows fill the height: a 17th badge would reach y =
// 450.9, past the 450-pixel edge.
const LegendEntry kLegend[] = {
    {26, 40, "View", "horizon, offset, perspective, altitude, spin"},
    {26, 120, "Water", "style, waviness, complexity, brilliance, blur"},
    {124, 191, "Colours", "water and glitter: click to choose"},
    {212, 170, "Light", "drag on the dome; Ctrl: from overhead"},
    {26, 248, "Ripples", "size, height and undulation"},
    {222, 280, "Mode", "how the water blends in; \u00bb next"},
    {80, 325, "Load, Save", "preset files (.q8r)"},
    {80, 349, "Dice, Ecce", "a random look, a new random seed"},
    {80, 374, "Undo, Reset", "step back, or back to the defaults"},
    {80, 399, "PSD", "save the result as a layered file"},
    {203, 346, "Memory dots", "click to store, click again to recall"},
    {452, 150, "Preview", "click to place the ripples\u2019 centre"},
    {462, 337, "Zoom", "out, 100 %, in; drag the view to pan"},
    {640, 337, "HTML", "publish the presets as a web page"},
    {364, 337, "Information", "this page; the N at the left: About"},
    {606, 399, "Cancel, OK", "leave the image, or apply the water"},
};

}  // namespace

QImage InfoPicture(int scale) {
  QImage image = NewImage(kWidth * scale, kHeight * scale, Qt::white);
  QPainter p(&image);
  Prepare(p);
  // From here on everything is placed in 726 x 450 coordinates, whatever the scale; at 2 the
  // shapes and text are drawn with more pixels, not enlarged afterwards.
  p.scale(scale, scale);
  // Title.
  p.setFont(SansFont(21, QFont::Bold));
  p.setPen(kAccentDark);
  p.drawText(QPointF(14, 34), QStringLiteral("Nuvra"));
  // The trailing space is measured too, so it becomes the gap before the smaller subtitle.
  double titleWidth = QFontMetricsF(SansFont(21, QFont::Bold)).horizontalAdvance(QStringLiteral("Nuvra "));
  p.setFont(SansFont(15, QFont::Normal));
  p.setPen(kInk);
  p.drawText(QPointF(14 + titleWidth, 34), QStringLiteral("\u2013 what the controls do"));
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  p.drawRect(QRectF(14, 42, kWidth - 28, 2));

  MiniDialog(p);
  int number = 1;
  for (const LegendEntry& e : kLegend) Badge(p, At(e.x, e.y), number++);

  // The legend; a line too long for its place is set a little smaller.
  const double left = 408, top = 62, step = 23.4, right = kWidth - 8;
  // Numbering starts again because the row's height is computed from it as well as its badge.
  number = 1;
  for (const LegendEntry& e : kLegend) {
    double y = top + (number - 1) * step;
    Badge(p, QPointF(left + 8, y + 7), number);
    QString name = QString::fromUtf8(e.name), text = QString::fromUtf8(e.text);
    double size = 11.5;
    double nameWidth = 0;
    // Tries 11.5, 11 and so on down to 9, where it stops even if the line is still too long. Name
    // and text share the 289 pixels from x = 429 to 718, and nameWidth keeps the value for the
    // size chosen, which places the text.
    for (;; size -= 0.5) {
      nameWidth = QFontMetricsF(SansFont(size, QFont::Bold)).horizontalAdvance(name + QStringLiteral("  "));
      if (left + 21 + nameWidth + QFontMetricsF(SansFont(size)).horizontalAdvance(text) <= right || size <= 9) break;
    }
    p.setFont(SansFont(size, QFont::Bold));
    p.setPen(kInk);
    p.drawText(QPointF(left + 21, y + 11), name);
    p.setFont(SansFont(size, QFont::Normal));
    p.setPen(QColor(70, 78, 94));
    p.drawText(QPointF(left + 21 + nameWidth, y + 11), text);
    ++number;
  }
  // Tips under the drawing, and what the dots' looks mean.
  p.setFont(SansFont(11.5, QFont::Normal));
  p.setPen(QColor(70, 78, 94));
  // Both follow from the dialog's far edges: the tips start at about y = 333.8 and wrap at its
  // width of 382.5 pixels.
  const double tipsTop = At(0, 424).y() + 14, tipsWidth = At(671, 0).x() - 14;
  p.drawText(QRectF(14, tipsTop, tipsWidth, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QString::fromUtf8("Point at a filled memory dot to see its look in the centre; click the centre to "
                               "bring it back. Ctrl-click keeps a dot for this run only; a right click empties it."));
  struct DotKey {
    DotLook look;
    bool round;
    const char* text;
  };
  const DotKey keys[] = {{DotLook::Empty, true, "empty"},
                         {DotLook::Blue, true, "kept for later runs"},
                         {DotLook::Blue, false, "this run only"},
                         {DotLook::Orange, true, "current"}};
  double x = 14;
  // The key sits 50 pixels below the top of the tips, so tips that wrap to more than that would
  // run into it.
  const double keyY = tipsTop + 50;
  p.setFont(SansFont(11.5, QFont::Normal));
  for (const DotKey& k : keys) {
    p.drawImage(QRectF(x, keyY, 13, 13), MemoryDot(k.look, k.round, false));
    QString text = QString::fromUtf8(k.text);
    p.drawText(QPointF(x + 17, keyY + 11), text);
    // Moves past the dot and its gap (17), the measured label and 16 pixels of space, so labels of
    // different lengths stay evenly apart.
    x += 17 + QFontMetricsF(p.font()).horizontalAdvance(text) + 16;
  }
  return image;
}

}  // namespace art
