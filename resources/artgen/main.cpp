// nuvra_artgen OUTPUT.cpp [--dump DIR]
//
// Draws every picture, icon and cursor of the dialog, encodes them (JPEG for the JPEG resources,
// 8-bit RGBA PNG for bitmaps, icons and cursors) and writes a C++ source holding the bytes and
// the table the plug-in's resource table is built from. With --dump, also writes each picture as
// a PNG file into DIR, with a contact sheet of all of them at 1x and 2x, for people to look at.
#include <QDir>
#include <QFile>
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
  text += "#include \"resources/PictureData.h\"\n\n#include \"resources/Pictures.h\"\n\nnamespace {\n\n";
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
  const int columns = 5, cellWidth = 560 / 2 * 1, cellHeight = 2 * 170 + 30;
  std::vector<std::pair<const Entry*, QImage>> small, large;
  for (const Entry& e : entries) {
    QImage decoded = QImage::fromData(e.bytes.data(), int(e.bytes.size()));
    (e.image.width() <= 200 ? small : large).push_back({&e, decoded});
  }
  int rows = int((small.size() + columns - 1) / columns);
  QImage sheet(columns * cellWidth * 2, rows * cellHeight / 2 + 20 + 940, QImage::Format_RGB32);
  sheet.fill(art::kDialogGrey);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setFont(art::SansFont(12));
  int i = 0;
  for (auto& [e, image] : small) {
    int x = (i % columns) * cellWidth * 2 + 8, y = (i / columns) * cellHeight / 2 + 8;
    p.setPen(Qt::black);
    p.drawText(x, y + 12, QString("%1 %2 (%3 x %4)").arg(KindName(e->kind)).arg(e->id).arg(image.width()).arg(image.height()));
    if (e->kind == Kind::Cursor) p.fillRect(x + image.width() + 8, y + 18, image.width() * 2, image.height() * 2, QColor(90, 140, 90));
    p.drawImage(x, y + 18, image);
    p.drawImage(QRect(x + image.width() + 8, y + 18, image.width() * 2, image.height() * 2), image);
    if (e->kind == Kind::Icon) {
      p.drawImage(QRect(x + image.width() * 3 + 16, y + 18, 32, 32), image);
      p.drawImage(QRect(x + image.width() * 3 + 16, y + 56, 16, 16), image);
    }
    ++i;
  }
  int x = 8, y = rows * cellHeight / 2 + 20;
  for (auto& [e, image] : large) {
    if (e->id == 303) continue;
    p.drawImage(x, y, image);
    x += image.width() + 16;
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
    if (!ContactSheet(entries).save(dump + "/contact-sheet.png")) {
      std::fprintf(stderr, "nuvra_artgen: cannot write the contact sheet\n");
      return 1;
    }
  }
  return 0;
}
