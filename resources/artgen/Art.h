// The drawing tool behind the dialog's pictures: every picture, icon and cursor of the plug-in is
// drawn here with Qt's painter when the plug-in is built, then encoded and compiled into the
// plug-in's resource table. Nothing here runs inside the plug-in.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <vector>

namespace art {

// Colours shared by the pictures, so that they sit well on the dialog.
inline const QColor kDialogGrey(226, 226, 226);  // the dialog's background
inline const QColor kInk(34, 44, 62);            // text and outlines
inline const QColor kAccent(44, 108, 188);       // the product's blue
inline const QColor kAccentDark(24, 66, 128);
inline const QColor kAccentLight(138, 186, 236);
inline const QColor kOrange(238, 128, 28);
inline const QColor kOrangeDark(170, 78, 10);

// A new image of the given size filled with `fill` (transparent by default), and a painter on it
// with antialiasing on.
QImage NewImage(int width, int height, QColor fill = Qt::transparent);
void Prepare(QPainter& p);

// The font the pictures write with: Liberation Sans when present, else DejaVu Sans.
QFont SansFont(double pixelSize, int weight = QFont::Normal);

// Pictures of the main dialog's own controls (Controls.cpp).
QImage SliderTrack(bool wavesGroup);         // 135 x 13
QImage SliderThumb(int scale);               // 12 x 11 at scale 1, 24 x 22 at scale 2
QImage LightPad();                           // 170 x 170
QImage GroupHeader(const QString& word);     // 90 x 30

// The memory dots and their centre (Dots.cpp).
enum class DotLook { Empty, Blue, Orange, Grey };
QImage MemoryDot(DotLook look, bool round, bool pressed);  // 16 x 16
QImage MemoryCentre();                                      // 96 x 96

// Icons (64 x 64) and cursors (32 x 32) (Icons.cpp).
inline constexpr int kIconSize = 64;
inline constexpr int kCursorSize = 32;
QImage Icon(int id);  // null for an id without an icon
struct Cursor {
  QImage image;
  int hotX = 0;
  int hotY = 0;
};
Cursor PreviewCursor(int id);

// The About box's logo, 600 x 246 (Logo.cpp).
QImage Logo();

// The information picture, 726 x 450 at scale 1 and 1452 x 900 at scale 2 (InfoPicture.cpp).
QImage InfoPicture(int scale);

// Encoding (Encode.cpp): PNG as 8-bit RGBA, JPEG as baseline 3-component RGB without chroma
// subsampling. Both return the file's bytes, empty on failure.
std::vector<uint8_t> EncodePng(const QImage& image);
std::vector<uint8_t> EncodeJpeg(const QImage& image, int quality);

}  // namespace art
