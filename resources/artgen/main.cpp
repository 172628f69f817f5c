// nuvra_artgen OUTPUT.cpp [--dump DIR]
//
// Draws every picture, icon and cursor of the dialog, encodes them (JPEG for the JPEG resources,
// 8-bit RGBA PNG for bitmaps, icons and cursors) and writes a C++ source holding the bytes and
// the table the plug-in's resource table is built from. With --dump, also writes each picture as
// a PNG file into DIR, with a contact sheet of all of them at 1x and 2x, for people to look at.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>
#include <functional>

#include "Art.h"

namespace {

enum class Kind { Jpeg, Bitmap, Icon, Cursor };

struct Entry {
  Kind kind;
  int id;
  QImage image;
  int hotX = 0, hotY = 0;
  std::vector<uint8_t> bytes;
};

const char* TypeConstant(Kind k) {
  switch (k) {
    case Kind::Jpeg: return "kJpegResourceType";
    case Kind::Bitmap: return "kBitmapResourceType";
    case Kind::Icon: return "kIconResourceType";
    case Kind::Cursor: return "kCursorResourceType";
  }
  return "";
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Jpeg: return "jpeg";
    case Kind::Bitmap: return "bitmap";
    case Kind::Icon: return "icon";
    case Kind::Cursor: return "cursor";
  }
  return "";
}

std::vector<Entry> DrawAll() {
  using art::DotLook;
  std::vector<Entry> e;
  auto add = [&](Kind kind, int id, QImage image) { e.push_back({kind, id, std::move(image), 0, 0, {}}); };
  add(Kind::Jpeg, 312, art::Logo());
  // Memory dots: odd ids are the pressed forms of the next even id.
  struct Dot {
    int id;
    DotLook look;
    bool round, pressed;
  };
  const Dot dots[] = {
      {331, DotLook::Blue, false, true},    {332, DotLook::Blue, false, false},   // holds settings, temporary
      {333, DotLook::Orange, false, true},  {334, DotLook::Orange, false, false}, // current, temporary
      {335, DotLook::Grey, true, true},     {336, DotLook::Grey, true, false},    // greyed
      {337, DotLook::Blue, true, true},     {338, DotLook::Blue, true, false},    // holds settings, persistent
      {339, DotLook::Orange, true, true},   {340, DotLook::Orange, true, false},  // current, persistent
      {341, DotLook::Empty, true, true},    {342, DotLook::Empty, true, false},   // empty
  };
  for (const Dot& d : dots) add(Kind::Jpeg, d.id, art::MemoryDot(d.look, d.round, d.pressed));
  // Group headers: 344 heads horizon to spin, 343 style to the colours, 345 size to undulation.
  add(Kind::Jpeg, 343, art::GroupHeader(QStringLiteral("Water")));
  add(Kind::Jpeg, 344, art::GroupHeader(QStringLiteral("View")));
  add(Kind::Jpeg, 345, art::GroupHeader(QStringLiteral("Ripples")));
  add(Kind::Jpeg, 346, art::LightPad());
  add(Kind::Bitmap, 101, art::SliderTrack(true));
  add(Kind::Bitmap, 102, art::SliderTrack(false));
  add(Kind::Bitmap, 120, art::SliderThumb(1));
  add(Kind::Bitmap, 200, art::SliderThumb(2));
  add(Kind::Bitmap, 179, art::InfoPicture(1));
  add(Kind::Bitmap, 303, art::InfoPicture(2));
  add(Kind::Bitmap, 217, art::MemoryCentre());
  for (int id : {5, 164, 169, 184, 185, 186, 187, 188, 192, 225, 234, 235, 236, 308}) add(Kind::Icon, id, art::Icon(id));
  for (int id : {107, 109}) {
    art::Cursor c = art::PreviewCursor(id);
    e.push_back({Kind::Cursor, id, c.image, c.hotX, c.hotY, {}});
  }
  return e;
}

bool WriteSource(const QString& path, const std::vector<Entry>& entries) {
  QByteArray text;
  text += "// Drawn and encoded by nuvra_artgen when the plug-in is built: the dialog's pictures.\n";
  text += "#include \"resources/Resources.h\"\n\nnamespace {\n\n";
  for (const Entry& e : entries) {
    text += QByteArray("// ") + KindName(e.kind) + " " + QByteArray::number(e.id) + ", " +
            QByteArray::number(e.image.width()) + " x " + QByteArray::number(e.image.height()) + "\n";
    text += "const uint8_t k" + QByteArray(KindName(e.kind)) + QByteArray::number(e.id) + "[] = {";
    for (size_t i = 0; i < e.bytes.size(); ++i) {
      if (i % 24 == 0) text += "\n ";
      char b[8];
      std::snprintf(b, sizeof b, " %u,", unsigned(e.bytes[i]));
      text += b;
    }
    text += "\n};\n\n";
  }
  text += "const EncodedPicture kPictures[] = {\n";
  for (const Entry& e : entries) {
    text += QByteArray("    {") + TypeConstant(e.kind) + ", " + QByteArray::number(e.id) + ", k" + KindName(e.kind) +
            QByteArray::number(e.id) + ", sizeof k" + KindName(e.kind) + QByteArray::number(e.id) + ", " +
            QByteArray::number(e.image.width()) + ", " + QByteArray::number(e.image.height()) + ", " +
            QByteArray::number(e.hotX) + ", " + QByteArray::number(e.hotY) + "},\n";
  }
  text += "};\n\n}  // namespace\n\n";
  text += "const EncodedPicture* EncodedPictures(size_t* count) {\n"
          "  *count = sizeof kPictures / sizeof kPictures[0];\n  return kPictures;\n}\n";
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text);
  return file.commit();
}

// Every picture as the plug-in carries it (decoded from its bytes), labelled with its kind and
// id: the small ones at 1x and stretched to 2x, the logo and the information picture at 1x.
QImage ContactSheet(const std::vector<Entry>& entries) {
  const int columns = 5, cellWidth = 560;
  std::vector<std::pair<const Entry*, QImage>> small, large;
  for (const Entry& e : entries) {
    QImage decoded = QImage::fromData(e.bytes.data(), int(e.bytes.size()));
    (e.image.width() <= 200 ? small : large).push_back({&e, decoded});
  }
  std::vector<int> rowHeights;
  for (size_t i = 0; i < small.size(); ++i) {
    if (i % columns == 0) rowHeights.push_back(0);
    rowHeights.back() = std::max(rowHeights.back(), small[i].second.height() * 2 + 34);
  }
  int smallHeight = 8;
  for (int h : rowHeights) smallHeight += h;
  QImage sheet(columns * cellWidth, smallHeight + 470, QImage::Format_RGB32);
  sheet.fill(art::kDialogGrey);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setFont(art::SansFont(13));
  int y = 8;
  for (size_t i = 0; i < small.size(); ++i) {
    const Entry* e = small[i].first;
    const QImage& image = small[i].second;
    int x = int(i % columns) * cellWidth + 8;
    p.setPen(Qt::black);
    p.drawText(x, y + 13, QString("%1 %2 (%3 x %4)").arg(KindName(e->kind)).arg(e->id).arg(image.width()).arg(image.height()));
    if (e->kind == Kind::Cursor) p.fillRect(x, y + 18, image.width() * 3 + 8, image.height() * 2, QColor(90, 140, 90));
    p.drawImage(x, y + 18, image);
    p.drawImage(QRect(x + image.width() + 8, y + 18, image.width() * 2, image.height() * 2), image);
    if (e->kind == Kind::Icon) {
      p.drawImage(QRect(x + image.width() * 3 + 16, y + 18, 32, 32), image);
      p.drawImage(QRect(x + image.width() * 3 + 16, y + 56, 24, 24), image);
      p.drawImage(QRect(x + image.width() * 3 + 16, y + 86, 16, 16), image);
    }
    if (i % columns == columns - 1 || i + 1 == small.size()) y += rowHeights[i / columns];
  }
  int x = 8;
  for (auto& [e, image] : large) {
    if (e->id == 303) continue;
    p.drawImage(x, y + 8, image);
    x += image.width() + 16;
  }
  return sheet;
}

// The small pictures as the dialog shows them, at its normal size and at twice that: sliders with
// their thumbs, the light pad with its line and marker, headers and dots stretched into their
// boxes. Only for looking at.
QImage InPlace(const std::vector<Entry>& entries) {
  auto find = [&](Kind k, int id) {
    for (const Entry& e : entries)
      if (e.kind == k && e.id == id) return QImage::fromData(e.bytes.data(), int(e.bytes.size()));
    return QImage();
  };
  QImage sheet(900, 420, QImage::Format_RGB32);
  sheet.fill(art::kDialogGrey);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (int s = 1; s <= 2; ++s) {
    int ox = s == 1 ? 10 : 330;
    QImage thumb = find(Kind::Bitmap, s == 1 ? 120 : 200);
    for (int i = 0; i < 4; ++i) {
      QRect track(ox, 10 + i * 20 * s, 135 * s, 13 * s);
      p.drawImage(track, find(Kind::Bitmap, i < 2 ? 102 : 101));
      int k = s, value = i * 33;
      int left = (track.right() + 1 - 12 * k - k - (track.left() + k)) * value / 100 + track.left() + k;
      p.drawImage(QRect(left, track.top() + k, 12 * k, track.height() - 2 * k), thumb);
    }
    p.drawImage(QRect(ox + 150 * s, 10, 45 * s, 15 * s), find(Kind::Jpeg, 344));
    p.drawImage(QRect(ox + 150 * s, 10 + 20 * s, 45 * s, 15 * s), find(Kind::Jpeg, 345));
    int w = 84 * s;
    QRect pad(ox, 100 * s, w, w);
    p.drawImage(pad, find(Kind::Jpeg, 346));
    double u = w / 85.0;
    double lx = 0.5, ly = -0.4;
    QPointF marker(int(int(lx * 33 * u) + pad.left() + 41 * u), int(int(ly * 33 * u) + pad.top() + 41 * u));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(67, 109, 186), 2));
    p.drawLine(QPointF(pad.left() + 42 * u, pad.top() + 41 * u), marker);
    p.drawImage(QRectF(marker.x() - 2 * u, marker.y() - 2 * u, 6 * u, 6 * u), find(Kind::Icon, 308));
    for (int i = 0; i < 12; ++i) {
      QRect dot(ox + 100 * s + (i % 6) * 12 * s, 100 * s + (i / 6) * 12 * s, int(7.5 * s), 8 * s);
      p.drawImage(dot, find(Kind::Jpeg, 331 + i));
    }
    p.drawImage(QRect(ox + 100 * s, 130 * s, 96 * s / 2, 96 * s / 2), find(Kind::Bitmap, 217));
    int x = ox + 160 * s;
    for (int id : {185, 186, 184, 164, 187, 225, 234}) {
      p.fillRect(QRect(x, 100 * s, 20 * s, 20 * s), QColor(240, 240, 240));
      p.drawImage(QRect(x + 2 * s, 102 * s, 16 * s, 16 * s), find(Kind::Icon, id));
      x += 22 * s;
      if (x > ox + 250 * s) x = ox + 160 * s;
    }
    x = ox + 160 * s;
    for (int id : {169, 5, 188, 235, 236, 192}) {
      p.drawImage(QRect(x, 150 * s, 11 * s, 11 * s), find(Kind::Icon, id));
      x += 14 * s;
    }
  }
  return sheet;
}

}  // namespace

// Qt's notes about the session (no runtime folder in a build shell, and the like) are no concern of
// a drawing tool; real warnings and errors still reach the build's output.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::fprintf(stderr, "nuvra_artgen: %s\n", qPrintable(message));
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: nuvra_artgen OUTPUT.cpp [--dump DIR]\n");
    return 2;
  }
  QString output = QString::fromLocal8Bit(argv[1]);
  QString dump;
  for (int i = 2; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--dump") dump = QString::fromLocal8Bit(argv[i + 1]);

  std::vector<Entry> entries = DrawAll();
  for (Entry& e : entries) {
    if (e.image.isNull()) {
      std::fprintf(stderr, "nuvra_artgen: %s %d was not drawn\n", KindName(e.kind), e.id);
      return 1;
    }
    e.bytes = e.kind == Kind::Jpeg ? art::EncodeJpeg(e.image, 95) : art::EncodePng(e.image);
    if (e.bytes.empty()) {
      std::fprintf(stderr, "nuvra_artgen: %s %d could not be encoded\n", KindName(e.kind), e.id);
      return 1;
    }
  }
  QDir().mkpath(QFileInfo(output).absolutePath());
  if (!WriteSource(output, entries)) {
    std::fprintf(stderr, "nuvra_artgen: cannot write %s\n", argv[1]);
    return 1;
  }
  if (!dump.isEmpty()) {
    QDir().mkpath(dump);
    for (const Entry& e : entries) {
      QString name = QString("%1/%2-%3.%4").arg(dump, KindName(e.kind)).arg(e.id).arg(e.kind == Kind::Jpeg ? "jpg" : "png");
      QFile f(name);
      if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(e.bytes.data()), qint64(e.bytes.size())) != qint64(e.bytes.size())) {
        std::fprintf(stderr, "nuvra_artgen: cannot write %s\n", qPrintable(name));
        return 1;
      }
    }
    if (!ContactSheet(entries).save(dump + "/contact-sheet.png") || !InPlace(entries).save(dump + "/in-place.png")) {
      std::fprintf(stderr, "nuvra_artgen: cannot write the contact sheet\n");
      return 1;
    }
  }
  return 0;
}
