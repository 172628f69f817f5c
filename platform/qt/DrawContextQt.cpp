// Drawing contexts and pictures on QPainter and QImage.
//
// A context taken outside painting draws into the dialog's backing picture
// at the window's place; releasing it shows the result. Coordinates are the
// window's device pixels throughout.
#include <QFontMetrics>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/qt/QtWindows.h"

DrawContext GetDrawContext(Window window) {
  WindowRecord* r = RecordOf(window);
  if (!r) return nullptr;
  auto* dc = new DrawContextObject;
  dc->window = r;
  dc->onBacking = true;
  dc->origin = r->isDialog ? QPoint(0, 0) : r->rect.topLeft();
  dc->painter.begin(&r->dialog->Backing());
  dc->painter.translate(dc->origin);
  if (!r->isDialog) dc->painter.setClipRect(QRect(0, 0, r->rect.width(), r->rect.height()));
  return dc;
}

void ReleaseDrawContext(Window, DrawContext dc) {
  if (!dc) return;
  dc->painter.end();
  if (dc->onBacking && dc->window) dc->window->dialog->ShowBacking();
  delete dc;
}

DrawContext BeginPaint(Window dialog) { return GetDrawContext(dialog); }
void EndPaint(Window dialog, DrawContext dc) { ReleaseDrawContext(dialog, dc); }

void SetClip(DrawContext dc, const WinRect* r) {
  if (!dc) return;
  if (!r) {
    if (dc->window && !dc->window->isDialog && dc->onBacking)
      dc->painter.setClipRect(QRect(0, 0, dc->window->rect.width(), dc->window->rect.height()));
    else
      dc->painter.setClipping(false);
    return;
  }
  dc->painter.setClipRect(QRect(r->left, r->top, r->right - r->left, r->bottom - r->top));
}

void FillRect(DrawContext dc, const WinRect& r, ColourRef c) {
  if (!dc || r.right <= r.left || r.bottom <= r.top) return;
  dc->painter.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQColor(c));
}

void DrawLine(DrawContext dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColourRef c,
              int32_t width) {
  if (!dc) return;
  QPen pen(ToQColor(c));
  pen.setWidth(std::max(1, width));
  pen.setCapStyle(Qt::FlatCap);
  dc->painter.save();
  dc->painter.setPen(pen);
  dc->painter.setRenderHint(QPainter::Antialiasing, width > 1);
  if (width <= 1 && (x0 == x1 || y0 == y1)) {
    // A one-pixel line along a row or column covers whole pixels, the end left out.
    const int l = std::min(x0, x1), t = std::min(y0, y1);
    const int w = x0 == x1 ? 1 : std::abs(x1 - x0), h = y0 == y1 ? 1 : std::abs(y1 - y0);
    dc->painter.fillRect(QRect(x0 == x1 ? x0 : (x1 > x0 ? l : l + 1), y0 == y1 ? y0 : (y1 > y0 ? t : t + 1), w, h),
                         ToQColor(c));
  } else {
    dc->painter.drawLine(QPointF(x0 + 0.5, y0 + 0.5), QPointF(x1 + 0.5, y1 + 0.5));
  }
  dc->painter.restore();
}

void DrawFocusRect(DrawContext dc, const WinRect& r) {
  if (!dc || r.right - r.left < 2 || r.bottom - r.top < 2) return;
  dc->painter.save();
  QPen pen(Qt::black);
  pen.setStyle(Qt::DotLine);
  pen.setWidth(1);
  dc->painter.setPen(pen);
  dc->painter.setBrush(Qt::NoBrush);
  dc->painter.drawRect(QRectF(r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1));
  dc->painter.restore();
}

void StretchPicture(DrawContext dc, Bitmap picture, const WinRect& r) {
  if (!dc || !picture || r.right <= r.left || r.bottom <= r.top) return;
  dc->painter.save();
  dc->painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  dc->painter.drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), picture->image);
  dc->painter.restore();
}

void DrawIconPicture(DrawContext dc, Bitmap picture, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!dc || !picture || w <= 0 || h <= 0) return;
  dc->painter.save();
  dc->painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  dc->painter.drawImage(QRect(x, y, w, h), picture->image);
  dc->painter.restore();
}

void BlitPixels(DrawContext dc, const uint8_t* bits, int32_t width, int32_t height,
                int32_t rowBytes, int32_t bitsPerPixel, int32_t x, int32_t y) {
  if (!dc || !bits || width <= 0 || height <= 0) return;
  QImage image;
  if (bitsPerPixel == 24) {
    image = QImage(bits, width, height, rowBytes, QImage::Format_BGR888);
  } else if (bitsPerPixel == 32) {
    image = QImage(bits, width, height, rowBytes, QImage::Format_RGB32);
  } else {
    return;
  }
  dc->painter.drawImage(QPoint(x, y), image);
}

Font CreateFontOf(const char* face, int32_t pixelHeight, bool bold) {
  auto* f = new FontObject;
  // The Windows faces the dialog names are drawn with the metric-compatible
  // Liberation face.
  const char* name = face ? face : "Liberation Sans";
  if (std::strcmp(name, "Arial") == 0 || std::strcmp(name, "MS Sans Serif") == 0)
    name = "Liberation Sans";
  f->font.setFamily(QString::fromUtf8(name));
  f->font.setPixelSize(std::max(1, std::abs(pixelHeight)));
  f->font.setBold(bold);
  f->font.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

void DestroyFont(Font font) { delete font; }

void MeasureText(DrawContext, Font font, const char* text, int32_t* width, int32_t* height) {
  QFontMetrics m(font ? font->font : QFont());
  const QString t = QString::fromUtf8(text ? text : "");
  if (width) *width = m.horizontalAdvance(t);
  if (height) *height = m.height();
}

void WriteText(DrawContext dc, Font font, const char* text, int32_t x, int32_t y, ColourRef c) {
  if (!dc || !text) return;
  dc->painter.save();
  const QFont f = font ? font->font : QFont();
  dc->painter.setFont(f);
  dc->painter.setPen(ToQColor(c));
  QFontMetrics m(f);
  dc->painter.drawText(QPoint(x, y + m.ascent()), QString::fromUtf8(text));
  dc->painter.restore();
}

Bitmap DecodePicture(const void* bytes, size_t size, int32_t width, int32_t height) {
  if (!bytes || !size || width < 0 || height < 0) return nullptr;
  QImage image;
  if (!image.loadFromData(static_cast<const uchar*>(bytes), int(size))) return nullptr;
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (width > 0 && height > 0 && (image.width() != width || image.height() != height))
    image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (image.isNull()) return nullptr;
  return new BitmapObject{image};
}

void DestroyPicture(Bitmap picture) { delete picture; }
int32_t PictureWidth(Bitmap picture) { return picture ? picture->image.width() : 0; }
int32_t PictureHeight(Bitmap picture) { return picture ? picture->image.height() : 0; }

Bitmap PictureFromPixels(const uint8_t* bits, int32_t width, int32_t height, int32_t rowBytes) {
  if (!bits || width <= 0 || height <= 0) return nullptr;
  QImage view(bits, width, height, rowBytes, QImage::Format_ARGB32);
  return new BitmapObject{view.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
}

bool SaveDialogPicture(Window dialog, const char* path) {
  DialogWidget* d = DialogOf(dialog);
  if (!d || !path) return false;
  QPixmap shot = d->grab();
  return shot.save(QString::fromUtf8(path), "PNG");
}
