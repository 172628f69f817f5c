// The host's side of the dialog, on Qt Widgets.
//
// The plug-in shows its dialog with Qt itself; the host only makes sure an
// application object exists (so the plug-in uses the host's), draws the
// pixels the plug-in asks it to display through the drawing context the
// plug-in passes (plain rows of pixels cross the interface, no Qt type), and
// offers its own colour picker. The scripted runs act once the first
// preview is on screen: the host finds the open dialog among the
// application's windows and presses keys on it, as a person would.
#include "app/DialogHost.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/ResultCodes.h"
#include "platform/common/DisplayCheck.h"

namespace {

void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

constexpr const char kMainTemplate[] = "DISSOLVESANSPARAM";
constexpr int kPreviewWaitMs = 1000;

DialogHostSetup gSetup;
bool gActive = false;
bool gPreviewSeen = false;
bool gShotWritten = false;
std::string gShotProblem;
std::function<void()> gHook;

QWidget* OpenMainDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == kMainTemplate && w->isVisible()) return w;
  return nullptr;
}

void PressKey(QWidget* w, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void ActOnFirstPreview() {
  if (gHook) {
    auto hook = gHook;
    hook();
  }
  if (!gActive || gSetup.script == DialogScript::none) return;
  QWidget* dialog = OpenMainDialog();
  if (!dialog) {
    // Not on screen yet: try again once the event loop has shown it.
    QTimer::singleShot(20, [] { ActOnFirstPreview(); });
    return;
  }
  switch (gSetup.script) {
    case DialogScript::shot: {
      const QPixmap shot = dialog->grab();
      gShotWritten = !shot.isNull() && shot.save(QString::fromStdString(gSetup.shotPath), "PNG");
      if (!gShotWritten) gShotProblem = "cannot write " + gSetup.shotPath;
      PressKey(dialog, Qt::Key_Escape);
      break;
    }
    case DialogScript::accept:
      PressKey(dialog, Qt::Key_Return);
      break;
    case DialogScript::cancel:
      PressKey(dialog, Qt::Key_Escape);
      break;
    case DialogScript::none:
      break;
  }
}

}  // namespace

bool StartDialogHost(const DialogHostSetup& setup, std::string* problem) {
  gSetup = setup;
  gPreviewSeen = false;
  gShotWritten = false;
  gShotProblem.clear();
  if (!QCoreApplication::instance()) {
    if (setup.scale > 1) ::setenv("QT_SCALE_FACTOR", std::to_string(setup.scale).c_str(), 1);
    if (DisplayProblem() && setup.offscreenWhenNoDisplay) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (const char* p = DisplayProblem()) {
      if (problem) *problem = p;
      return false;
    }
    // Qt's own notes (a missing runtime folder, say) are no messages for the user.
    qInstallMessageHandler(QuietQtMessages);
    static int argc = 1;
    static char name[] = "nuvra";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // kept for the life of the process
  } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (problem) *problem = "cannot open the dialog: no widget application";
    return false;
  }
  gActive = true;
  if (setup.script != DialogScript::none) {
    // A dialog whose preview shows nothing (an image too thin for any row at
    // the fitting scale) is acted on a few seconds after it opened.
    auto* watcher = new QTimer;
    watcher->setInterval(50);
    auto opened = std::make_shared<int>(0);
    QObject::connect(watcher, &QTimer::timeout, [watcher, opened] {
      if (!gActive || gPreviewSeen) {
        watcher->stop();
        watcher->deleteLater();
        return;
      }
      if (OpenMainDialog() && ++*opened * 50 >= kPreviewWaitMs) {
        gPreviewSeen = true;
        watcher->stop();
        watcher->deleteLater();
        ActOnFirstPreview();
      }
    });
    watcher->start();
  }
  return true;
}

void StopDialogHost() {
  gActive = false;
  gSetup = DialogHostSetup{};
}

bool DialogShotWritten(std::string* problem) {
  if (!gShotWritten && problem)
    *problem = gShotProblem.empty() ? "the dialog showed no preview" : gShotProblem;
  return gShotWritten;
}

void SetFirstPreviewHook(std::function<void()> hook) {
  gHook = std::move(hook);
  gPreviewSeen = false;
}

OSErr DisplayPixelsIntoContext(const PSPixelMap* source, const VRect* srcRect, int32 dstRow,
                               int32 dstCol, void* platformContext) {
  auto* target = static_cast<PlatformDrawContext*>(platformContext);
  if (!source || !srcRect || !source->baseAddr) return kHostParamErr;
  if (!target || target->version != kPlatformDrawContextVersion || !target->drawRows) return kHostParamErr;
  const VRect b = source->bounds;
  VRect r = *srcRect;
  r.top = std::max(r.top, b.top);
  r.left = std::max(r.left, b.left);
  r.bottom = std::min(r.bottom, b.bottom);
  r.right = std::min(r.right, b.right);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return noErr;
  const bool colour = source->imageMode == plugInModeRGBColor || source->imageMode == plugInModeRGB48 ||
                      source->imageMode == plugInModeRGB96;
  const int32_t rowBytes = (3 * w + 3) & ~3;
  std::vector<uint8_t> rows(size_t(rowBytes) * size_t(h), 0);
  const auto* base = static_cast<const uint8_t*>(source->baseAddr);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = rows.data() + size_t(y) * size_t(rowBytes);
    const int64_t rowAt = int64_t(r.top - b.top + y) * source->rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = base + rowAt + int64_t(r.left - b.left + x) * source->colBytes;
      const uint8_t red = p[0];
      const uint8_t green = colour ? p[source->planeBytes] : red;
      const uint8_t blue = colour ? p[2 * int64_t(source->planeBytes)] : red;
      out[3 * x] = blue;
      out[3 * x + 1] = green;
      out[3 * x + 2] = red;
    }
  }
  target->drawRows(target->target, rows.data(), w, h, rowBytes, dstCol, dstRow);
  if (!gPreviewSeen && QCoreApplication::instance()) {
    gPreviewSeen = true;
    QTimer::singleShot(0, [] { ActOnFirstPreview(); });
  }
  return noErr;
}

OSErr ChooseColourForPlugin(ColorServicesInfo* info) {
  if (!info || info->selector != plugIncolorServicesChooseColor) return kHostParamErr;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return userCanceledErr;
  const QColor start(std::clamp<int>(info->colorComponents[0], 0, 255),
                     std::clamp<int>(info->colorComponents[1], 0, 255),
                     std::clamp<int>(info->colorComponents[2], 0, 255));
  QColorDialog dialog(start, QApplication::activeModalWidget());
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  dialog.setObjectName("nuvra-host-colour");
  dialog.setWindowTitle(QString::fromUtf8(info->pickerPrompt ? info->pickerPrompt : "Colour"));
  if (dialog.exec() != QDialog::Accepted) return userCanceledErr;
  const QColor c = dialog.selectedColor();
  info->colorComponents[0] = int16(c.red());
  info->colorComponents[1] = int16(c.green());
  info->colorComponents[2] = int16(c.blue());
  info->colorComponents[3] = 0;
  return noErr;
}
