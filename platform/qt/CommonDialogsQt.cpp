// File dialogs (with an extension panel), the colour dialog and the browser,
// on Qt Widgets. The file dialogs are Qt's own widgets (not a desktop
// portal), so the panel can sit beside them and they behave the same on
// every platform, the offscreen one included.
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QUrl>

#include <cstring>

#include "platform/CommonDialogs.h"
#include "platform/qt/QtWindows.h"

namespace {

// The panel of the file dialog that is open (there is one at a time).
const FilePanel* gPanel = nullptr;

intptr_t PanelProc(Window panel, uint32_t message, uintptr_t, intptr_t) {
  if (message == kMsgPaint && gPanel && gPanel->selectionChanged) {
    gPanel->selectionChanged(panel, nullptr, gPanel->context);
    return 1;
  }
  return 0;
}

QWidget* OwnerWidget(Window owner) { return DialogOf(owner); }

}  // namespace

bool RunFileDialog(const FileDialogRequest& request, char* path, int32_t capacity) {
  if (!path || capacity <= 0 || !EnsureApplication(nullptr)) return false;
  QFileDialog dialog(OwnerWidget(request.owner));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setWindowTitle(QString::fromUtf8(request.title ? request.title : ""));
  if (request.filterDescription) {
    QString filter = QString::fromUtf8(request.filterDescription);
    if (request.filterPattern && !filter.contains('(')) {
      filter += " (" + QString::fromUtf8(request.filterPattern).replace(';', ' ') + ")";
    }
    dialog.setNameFilter(filter);
  }
  if (request.defaultExtension && *request.defaultExtension)
    dialog.setDefaultSuffix(QString::fromUtf8(request.defaultExtension));
  if (request.startFolder && *request.startFolder)
    dialog.setDirectory(QString::fromUtf8(request.startFolder));
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // asks before replacing a file
    if (request.defaultName && *request.defaultName)
      dialog.selectFile(QString::fromUtf8(request.defaultName));
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);  // the file must exist
  }

  DialogWidget* panel = nullptr;
  if (!request.save && request.panel && request.panel->panelTemplate) {
    gPanel = request.panel;
    panel = new DialogWidget(request.panel->panelTemplate, &dialog, PanelProc, 0);
    panel->setWindowFlags(Qt::Widget);
    panel->DropPanelArea();  // the file dialog's own controls are beside it
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      // The picture box sits at the right of the standard controls.
      grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1,
                      Qt::AlignTop | Qt::AlignRight);
    }
    if (request.panel->selectionChanged)
      request.panel->selectionChanged(panel->Self(), "", request.panel->context);
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [panel](const QString& p) {
      if (gPanel && gPanel->selectionChanged) {
        const QByteArray bytes = p.toUtf8();
        gPanel->selectionChanged(panel->Self(), bytes.constData(), gPanel->context);
      }
    });
  }
  const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  gPanel = nullptr;
  if (!confirmed) return false;
  const QByteArray chosen = dialog.selectedFiles().first().toUtf8();
  if (chosen.size() >= capacity) return false;  // a path that does not fit is not cut
  std::memcpy(path, chosen.constData(), size_t(chosen.size()));
  path[chosen.size()] = 0;
  return true;
}

uint32_t* CustomColours() {
  static uint32_t colours[16] = {
      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  return colours;
}

bool ChooseColourDialog(Window owner, uint32_t* colour) {
  if (!colour || !EnsureApplication(nullptr)) return false;
  uint32_t* custom = CustomColours();
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(custom[i]));
  QColorDialog dialog(ToQColor(*colour), OwnerWidget(owner));
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  const bool ok = dialog.exec() == QDialog::Accepted;
  for (int i = 0; i < 16; ++i) {
    const QColor c = QColorDialog::customColor(i);
    custom[i] = Rgb(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
  }
  if (!ok) return false;
  const QColor c = dialog.selectedColor();
  *colour = Rgb(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
  return true;
}

bool OpenAddress(const char* address) {
  if (!address || !*address || !EnsureApplication(nullptr)) return false;
  const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) return false;
  return QDesktopServices::openUrl(url);
}
