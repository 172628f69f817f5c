// Dialogs, controls, messages, timers, capture and cursors on Qt Widgets.
//
// A dialog is a QDialog with a backing picture in device pixels: the dialog
// procedure paints into it (erase and paint messages, and drawing contexts
// taken outside painting), and the standard controls (buttons, edit fields,
// drop-down lists) are Qt widgets placed over it. Static controls are only
// rectangles: the mouse passes through them to the dialog, as it does for
// the dialog manager's statics.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/common/DisplayCheck.h"
#include "platform/qt/QtWindows.h"

namespace {

void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// ---------------------------------------------------------------------------
// Live windows: a Window from outside (an owner handle of the host, say) is
// used only when it is one of ours.
// ---------------------------------------------------------------------------
std::set<WindowRecord*>& LiveWindows() {
  static std::set<WindowRecord*> live;
  return live;
}
std::vector<DialogWidget*>& OpenDialogs() {
  static std::vector<DialogWidget*> open;
  return open;
}
WindowRecord* gCapture = nullptr;
int gWaitDepth = 0;

constexpr QEvent::Type kPostedMessageEvent = QEvent::Type(QEvent::User + 64);

struct PostedMessage : QEvent {
  PostedMessage(uint32_t m, uintptr_t w, intptr_t l)
      : QEvent(kPostedMessageEvent), message(m), wParam(w), lParam(l) {}
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

QElapsedTimer& Clock() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock;
}

// ---------------------------------------------------------------------------
// The owner-drawn button: the dialog draws it on every paint.
// ---------------------------------------------------------------------------
class OwnerButton : public QAbstractButton {
 public:
  OwnerButton(DialogWidget* dialog, WindowRecord* record)
      : QAbstractButton(dialog), dialog_(dialog), record_(record) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    auto* dc = new DrawContextObject;
    dc->window = record_;
    dc->painter.begin(this);
    dc->painter.scale(1.0 / dialog_->Ratio(), 1.0 / dialog_->Ratio());
    DrawItemInfo info{};
    info.id = record_->id;
    info.control = record_;
    info.dc = dc;
    info.rect = {0, 0, record_->rect.width(), record_->rect.height()};
    if (isDown()) info.state |= kItemSelected;
    if (hasFocus()) info.state |= kItemFocused;
    if (!isEnabled()) info.state |= kItemDisabled;
    dialog_->Dispatch(kMsgDrawItem, uintptr_t(record_->id), intptr_t(&info));
    dc->painter.end();
    delete dc;
  }

 private:
  DialogWidget* dialog_;
  WindowRecord* record_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers of the layer
// ---------------------------------------------------------------------------
WindowRecord* RecordOf(Window w) {
  auto* r = static_cast<WindowRecord*>(w);
  return r && LiveWindows().count(r) ? r : nullptr;
}

DialogWidget* DialogOf(Window w) {
  WindowRecord* r = RecordOf(w);
  return r ? r->dialog : nullptr;
}

bool EnsureApplication(const char** problem) {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      if (problem) *problem = "cannot open the dialog: the host runs no widget application";
      return false;
    }
    return true;
  }
  if (const char* p = DisplayProblem()) {
    if (problem) *problem = p;
    return false;
  }
  // Qt's own notes (a missing runtime folder, say) are no messages for the user.
  qInstallMessageHandler(QuietQtMessages);
  static int argc = 1;
  static char name[] = "Nuvra";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // kept for the life of the process
  return true;
}

QFont DialogFont(const DialogTemplate* t) {
  QFont font;
  std::string face = t && t->fontName ? t->fontName : "MS Sans Serif";
  // The template font's metric-compatible stand-in.
  if (face == "MS Sans Serif" || face == "MS Shell Dlg" || face == "Arial") face = "Liberation Sans";
  font.setFamily(QString::fromStdString(face));
  const int points = t && t->fontPoints > 0 ? t->fontPoints : 8;
  font.setPixelSize(std::max(1, (points * 96 + 36) / 72));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

void TemplateBaseUnits(const DialogTemplate* t, int32_t* baseX, int32_t* baseY) {
  const std::string face = t && t->fontName ? t->fontName : "";
  const int points = t && t->fontPoints > 0 ? t->fontPoints : 8;
  if ((face == "MS Sans Serif" || face == "MS Shell Dlg") && points == 8) {
    *baseX = 6;  // the font's average character width and height at 96 dpi
    *baseY = 13;
    return;
  }
  QFontMetrics m(DialogFont(t));
  const int width = m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  *baseX = std::max(1, (width / 26 + 1) / 2);
  *baseY = std::max(1, m.height());
}

QColor ToQColor(ColourRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// ---------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------
DialogWidget::DialogWidget(const DialogTemplate* t, QWidget* parent, WindowProc proc,
                           intptr_t parameter)
    : QDialog(parent), template_(t), proc_(proc), parameter_(parameter) {
  self_.dialog = this;
  self_.isDialog = true;
  self_.id = 0;
  LiveWindows().insert(&self_);
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  ratio_ = screen ? std::max(1.0, std::round(screen->devicePixelRatio())) : 1.0;
  Build();
}

DialogWidget::~DialogWidget() {
  StopAllTimers();
  if (gCapture && gCapture->dialog == this) gCapture = nullptr;
  LiveWindows().erase(&self_);
  for (auto& item : items_) LiveWindows().erase(item.get());
}

QRect DialogWidget::ToLogical(const QRect& d) const {
  return QRect(int(d.left() / ratio_), int(d.top() / ratio_), int(d.width() / ratio_),
               int(d.height() / ratio_));
}

void DialogWidget::Build() {
  int32_t bx = 6, by = 13;
  TemplateBaseUnits(template_, &bx, &by);
  unitX_ = bx / 4.0;
  unitY_ = by / 8.0;
  auto lx = [&](int v) { return int(v * bx / 4); };
  auto ly = [&](int v) { return int(v * by / 8); };
  const int w = lx(template_->cx), h = ly(template_->cy);
  setFixedSize(w, h);
  setWindowTitle(QString::fromUtf8(template_->caption ? template_->caption : ""));
  setObjectName(QString::fromUtf8(template_->name ? template_->name : ""));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  const QFont font = DialogFont(template_);
  setFont(font);
  backing_ = QImage(int(w * ratio_), int(h * ratio_), QImage::Format_RGB32);
  backing_.fill(QColor(240, 240, 240));
  self_.rect = QRect(0, 0, backing_.width(), backing_.height());
  self_.text = template_->caption ? template_->caption : "";

  QWidget* previousFocus = nullptr;
  for (int32_t i = 0; i < template_->itemCount; ++i) {
    const DialogItemTemplate& it = template_->items[i];
    auto record = std::make_unique<WindowRecord>();
    WindowRecord* r = record.get();
    r->dialog = this;
    r->id = it.id;
    r->cls = it.cls;
    r->text = it.text ? it.text : "";
    const QRect logical(lx(it.x), ly(it.y), lx(it.cx), ly(it.cy));
    r->rect = QRect(int(logical.left() * ratio_), int(logical.top() * ratio_),
                    int(logical.width() * ratio_), int(logical.height() * ratio_));
    const int32_t id = it.id;
    QWidget* widget = nullptr;
    switch (it.cls) {
      case kClassPushButton:
      case kClassDefaultButton:
      case kClassIconButton: {
        auto* b = new QPushButton(QString::fromUtf8(r->text.c_str()), this);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::ClickFocus);
        if (it.cls == kClassDefaultButton) defaultId_ = id;
        QObject::connect(b, &QPushButton::clicked, this, [this, r] {
          Dispatch(kMsgCommand, CommandParam(r->id, kNotifyClicked), intptr_t(r));
        });
        widget = b;
        break;
      }
      case kClassOwnerButton: {
        auto* b = new OwnerButton(this, r);
        b->setFocusPolicy(Qt::ClickFocus);
        QObject::connect(b, &QAbstractButton::clicked, this, [this, r] {
          Dispatch(kMsgCommand, CommandParam(r->id, kNotifyClicked), intptr_t(r));
        });
        widget = b;
        break;
      }
      case kClassEdit: {
        auto* e = new QLineEdit(QString::fromUtf8(r->text.c_str()), this);
        e->setFocusPolicy(Qt::StrongFocus);
        e->setFrame(true);
        e->setTextMargins(1, 0, 1, 0);
        QObject::connect(e, &QLineEdit::textChanged, this, [this, r](const QString& text) {
          r->text = text.toStdString();
          Dispatch(kMsgCommand, CommandParam(r->id, kNotifyEditChange), intptr_t(r));
        });
        widget = e;
        break;
      }
      case kClassDropList: {
        auto* c = new QComboBox(this);
        c->setFocusPolicy(Qt::StrongFocus);
        c->setMaxVisibleItems(20);
        QObject::connect(c, &QComboBox::activated, this, [this, r](int) {
          Dispatch(kMsgCommand, CommandParam(r->id, kNotifySelectionChange), intptr_t(r));
        });
        widget = c;
        break;
      }
      case kClassText:
      case kClassCentredText: {
        auto* l = new QLabel(QString::fromUtf8(r->text.c_str()), this);
        l->setWordWrap(true);
        if (it.cls == kClassCentredText) l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = l;
        break;
      }
      case kClassRadioButton: {
        auto* b = new QRadioButton(QString::fromUtf8(r->text.c_str()), this);
        b->setAutoExclusive(true);
        b->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(b, &QRadioButton::clicked, this, [this, r] {
          Dispatch(kMsgCommand, CommandParam(r->id, kNotifyClicked), intptr_t(r));
        });
        widget = b;
        break;
      }
      case kClassStatic:
      case kClassFrame:
      case kClassPanelArea:
        break;
    }
    if (widget) {
      widget->setFont(font);
      widget->setObjectName(QStringLiteral("id%1").arg(it.id));
      QRect g = logical;
      if (it.cls == kClassDropList) g.setHeight(std::max(g.height(), ly(12)));
      widget->setGeometry(g);
      r->widget = widget;
      if (widget->focusPolicy() == Qt::StrongFocus) {
        if (previousFocus) QWidget::setTabOrder(previousFocus, widget);
        previousFocus = widget;
      }
    }
    LiveWindows().insert(r);
    items_.push_back(std::move(record));
  }
}

void DialogWidget::DropPanelArea() {
  int32_t cut = 0;
  for (auto& item : items_)
    if (item->cls == kClassPanelArea && item->rect.left() == 0) cut = std::max(cut, item->rect.width());
  if (cut <= 0) return;
  for (auto& item : items_) {
    if (item->cls == kClassPanelArea) {
      item->rect = QRect();
      continue;
    }
    item->rect.translate(-cut, 0);
    if (item->widget) item->widget->setGeometry(ToLogical(item->rect));
  }
  const QSize device(backing_.width() - cut, backing_.height());
  backing_ = QImage(device, QImage::Format_RGB32);
  backing_.fill(QColor(240, 240, 240));
  self_.rect = QRect(QPoint(0, 0), device);
  setFixedSize(int(device.width() / ratio_), int(device.height() / ratio_));
  dirty_ = true;
}

WindowRecord* DialogWidget::Item(int32_t id) {
  for (auto& item : items_)
    if (item->id == id) return item.get();
  return nullptr;
}

intptr_t DialogWidget::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!proc_) return 0;
  return proc_(&self_, message, wParam, lParam);
}

void DialogWidget::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  QCoreApplication::postEvent(this, new PostedMessage(message, wParam, lParam));
}

void DialogWidget::End(int32_t result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  StopAllTimers();
  if (gCapture && gCapture->dialog == this) gCapture = nullptr;
  done(result);
}

int32_t DialogWidget::Run() {
  OpenDialogs().push_back(this);
  Dispatch(kMsgInitDialog, 0, parameter_);
  if (!ended_) exec();
  OpenDialogs().erase(std::remove(OpenDialogs().begin(), OpenDialogs().end(), this),
                      OpenDialogs().end());
  return result_;
}

void DialogWidget::Invalidate() {
  dirty_ = true;
  update();
}

void DialogWidget::StartTimer(uint32_t id, uint32_t ms) {
  QTimer*& t = timers_[id];
  if (!t) {
    t = new QTimer(this);
    QObject::connect(t, &QTimer::timeout, this, [this, id] { Dispatch(kMsgTimer, id, 0); });
  }
  t->start(int(ms));
}

void DialogWidget::StopTimer(uint32_t id) {
  auto it = timers_.find(id);
  if (it != timers_.end() && it->second) it->second->stop();
}

void DialogWidget::StopAllTimers() {
  for (auto& [id, t] : timers_)
    if (t) t->stop();
}

void DialogWidget::paintEvent(QPaintEvent*) {
  if (dirty_ && !painting_ && !ended_) {
    painting_ = true;
    dirty_ = false;
    DrawContext dc = GetDrawContext(&self_);
    Dispatch(kMsgEraseBackground, uintptr_t(dc), 0);
    ReleaseDrawContext(&self_, dc);
    Dispatch(kMsgPaint, 0, 0);
    painting_ = false;
  }
  QPainter p(this);
  p.drawImage(QRect(0, 0, width(), height()), backing_);
}

void DialogWidget::SendMouse(uint32_t message, QMouseEvent* e) {
  const QPointF pos = e->position() * ratio_;
  uintptr_t flags = 0;
  if (e->buttons() & Qt::LeftButton) flags |= kKeyLeftButton;
  if (e->buttons() & Qt::RightButton) flags |= kKeyRightButton;
  if (e->modifiers() & Qt::ShiftModifier) flags |= kKeyShift;
  if (e->modifiers() & Qt::ControlModifier) flags |= kKeyControl;
  Dispatch(message, flags, PointParam(int32_t(std::floor(pos.x())), int32_t(std::floor(pos.y()))));
}

void DialogWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) SendMouse(kMsgLeftButtonDown, e);
  else if (e->button() == Qt::RightButton) SendMouse(kMsgRightButtonDown, e);
}

void DialogWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) SendMouse(kMsgLeftButtonUp, e);
  else if (e->button() == Qt::RightButton) SendMouse(kMsgRightButtonUp, e);
}

void DialogWidget::mouseMoveEvent(QMouseEvent* e) { SendMouse(kMsgMouseMove, e); }

void DialogWidget::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    Dispatch(kMsgCommand, CommandParam(kIdCancel, kNotifyClicked), 0);
    return;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && defaultId_ >= 0) {
    WindowRecord* r = Item(defaultId_);
    if (r && r->enabled)
      Dispatch(kMsgCommand, CommandParam(defaultId_, kNotifyClicked), intptr_t(r));
    return;
  }
  QDialog::keyPressEvent(e);
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  if (ended_) {
    e->accept();
    return;
  }
  e->ignore();
  if (!Dispatch(kMsgClose, 0, 0))
    Dispatch(kMsgCommand, CommandParam(kIdCancel, kNotifyClicked), 0);
}

void DialogWidget::reject() {
  if (!ended_) Dispatch(kMsgCommand, CommandParam(kIdCancel, kNotifyClicked), 0);
}

bool DialogWidget::event(QEvent* e) {
  if (e->type() == kPostedMessageEvent) {
    auto* m = static_cast<PostedMessage*>(e);
    if (!ended_) Dispatch(m->message, m->wParam, m->lParam);
    return true;
  }
  return QDialog::event(e);
}

// ---------------------------------------------------------------------------
// The layer's interface
// ---------------------------------------------------------------------------
const char* WindowLayerProblem() {
  if (QCoreApplication::instance())
    return qobject_cast<QApplication*>(QCoreApplication::instance())
               ? nullptr
               : "cannot open the dialog: the host runs no widget application";
  return DisplayProblem();
}

int32_t RunModalDialog(const DialogTemplate* t, Window owner, WindowProc proc, intptr_t parameter) {
  if (!t || !proc) return -1;
  if (!EnsureApplication(nullptr)) return -1;
  DialogWidget* parent = DialogOf(owner);
  auto* dialog = new DialogWidget(t, parent, proc, parameter);
  const int32_t result = dialog->Run();
  delete dialog;
  return result;
}

void EndDialog(Window dialog, int32_t result) {
  if (DialogWidget* d = DialogOf(dialog)) d->End(result);
}

int32_t OpenDialogCount() { return int32_t(OpenDialogs().size()); }
Window OpenDialogAt(int32_t index) {
  if (index < 0 || index >= OpenDialogCount()) return nullptr;
  return OpenDialogs()[size_t(index)]->Self();
}
const char* DialogTemplateName(Window dialog) {
  DialogWidget* d = DialogOf(dialog);
  return d && d->Template() ? d->Template()->name : nullptr;
}

intptr_t SendDialogMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  DialogWidget* d = DialogOf(window);
  return d ? d->Dispatch(message, wParam, lParam) : 0;
}

void PostDialogMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (DialogWidget* d = DialogOf(window)) d->Post(message, wParam, lParam);
}

Window GetDialogItem(Window dialog, int32_t id) {
  DialogWidget* d = DialogOf(dialog);
  return d ? d->Item(id) : nullptr;
}

int32_t GetControlId(Window control) {
  WindowRecord* r = RecordOf(control);
  return r ? r->id : -1;
}

Window GetParentDialog(Window control) {
  DialogWidget* d = DialogOf(control);
  return d ? d->Self() : nullptr;
}

bool GetItemRect(Window dialog, int32_t id, WinRect* rect) {
  DialogWidget* d = DialogOf(dialog);
  WindowRecord* r = d ? d->Item(id) : nullptr;
  if (!r || !rect) return false;
  *rect = {r->rect.left(), r->rect.top(), r->rect.left() + r->rect.width(),
           r->rect.top() + r->rect.height()};
  return true;
}

bool GetClientRect(Window window, WinRect* rect) {
  WindowRecord* r = RecordOf(window);
  if (!r || !rect) return false;
  *rect = {0, 0, r->rect.width(), r->rect.height()};
  return true;
}

bool GetWindowRect(Window window, WinRect* rect) {
  WindowRecord* r = RecordOf(window);
  if (!r || !rect) return false;
  const double k = r->dialog->Ratio();
  if (r->isDialog) {
    const QRect f = r->dialog->frameGeometry();
    *rect = {int(f.left() * k), int(f.top() * k), int((f.left() + f.width()) * k),
             int((f.top() + f.height()) * k)};
  } else {
    const QPoint o = r->dialog->mapToGlobal(QPoint(0, 0));
    *rect = {int(o.x() * k) + r->rect.left(), int(o.y() * k) + r->rect.top(),
             int(o.x() * k) + r->rect.left() + r->rect.width(),
             int(o.y() * k) + r->rect.top() + r->rect.height()};
  }
  return true;
}

void MoveDialog(Window dialog, int32_t x, int32_t y) {
  if (DialogWidget* d = DialogOf(dialog)) d->move(int(x / d->Ratio()), int(y / d->Ratio()));
}

WinRect ScreenRect(Window dialog) {
  DialogWidget* d = DialogOf(dialog);
  QScreen* s = d && d->screen() ? d->screen() : QGuiApplication::primaryScreen();
  if (!s) return {0, 0, 0, 0};
  const QRect g = s->availableGeometry();
  const double k = d ? d->Ratio() : 1.0;
  return {int(g.left() * k), int(g.top() * k), int((g.left() + g.width()) * k),
          int((g.top() + g.height()) * k)};
}

int32_t CaptionHeight(Window dialog) {
  DialogWidget* d = DialogOf(dialog);
  const double k = d ? d->Ratio() : 1.0;
  int h = d ? d->frameGeometry().height() - d->height() : 0;
  if (h <= 0) h = 23;  // no frame yet (or none on this platform): a usual caption
  return int(h * k);
}

double DevicePixelRatio(Window dialog) {
  DialogWidget* d = DialogOf(dialog);
  return d ? d->Ratio() : 1.0;
}

void SetItemText(Window dialog, int32_t id, const char* text) {
  SetWindowText(GetDialogItem(dialog, id), text);
}

void SetWindowText(Window window, const char* text) {
  WindowRecord* r = RecordOf(window);
  if (!r) return;
  const QString t = QString::fromUtf8(text ? text : "");
  if (r->isDialog) {
    r->text = text ? text : "";
    r->dialog->setWindowTitle(t);
    return;
  }
  if (auto* e = qobject_cast<QLineEdit*>(r->widget.data())) {
    if (e->text() != t) e->setText(t);  // sends the change notification, as an edit does
    r->text = e->text().toStdString();
    return;
  }
  r->text = text ? text : "";
  if (auto* b = qobject_cast<QAbstractButton*>(r->widget.data())) b->setText(t);
  else if (auto* l = qobject_cast<QLabel*>(r->widget.data())) l->setText(t);
}

int32_t GetItemText(Window dialog, int32_t id, char* text, int32_t capacity) {
  WindowRecord* r = RecordOf(GetDialogItem(dialog, id));
  if (!text || capacity <= 0) return 0;
  text[0] = 0;
  if (!r) return 0;
  std::string value = r->text;
  if (auto* e = qobject_cast<QLineEdit*>(r->widget.data())) value = e->text().toStdString();
  const size_t n = std::min(value.size(), size_t(capacity - 1));
  std::memcpy(text, value.data(), n);
  text[n] = 0;
  return int32_t(n);
}

void EnableWindow(Window window, bool enable) {
  WindowRecord* r = RecordOf(window);
  if (!r) return;
  r->enabled = enable;
  if (r->isDialog) r->dialog->setEnabled(enable);
  else if (r->widget) r->widget->setEnabled(enable);
}

bool IsWindowEnabled(Window window) {
  WindowRecord* r = RecordOf(window);
  return r && r->enabled;
}

void SetFocus(Window window) {
  WindowRecord* r = RecordOf(window);
  if (r && r->widget) r->widget->setFocus();
}

Window GetFocus() {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return nullptr;
  for (WindowRecord* r : LiveWindows())
    if (!r->isDialog && r->widget.data() == focused) return r;
  return nullptr;
}

void CheckRadioButton(Window dialog, int32_t first, int32_t last, int32_t check) {
  DialogWidget* d = DialogOf(dialog);
  if (!d) return;
  for (int32_t id = first; id <= last; ++id) {
    WindowRecord* r = d->Item(id);
    auto* b = r ? qobject_cast<QRadioButton*>(r->widget.data()) : nullptr;
    if (!b) continue;
    // Unchecking one of an exclusive group needs the group let go for a moment.
    b->setAutoExclusive(false);
    b->setChecked(id == check);
    b->setAutoExclusive(true);
  }
}

bool IsButtonChecked(Window dialog, int32_t id) {
  WindowRecord* r = RecordOf(GetDialogItem(dialog, id));
  auto* b = r ? qobject_cast<QAbstractButton*>(r->widget.data()) : nullptr;
  return b && b->isChecked();
}

void UpdateWindow(Window window) {
  if (DialogWidget* d = DialogOf(window)) d->repaint();
}

void BringToTop(Window dialog) {
  if (DialogWidget* d = DialogOf(dialog)) {
    d->raise();
    d->activateWindow();
  }
}

namespace {
QComboBox* ListOf(Window dialog, int32_t id) {
  WindowRecord* r = RecordOf(GetDialogItem(dialog, id));
  return r ? qobject_cast<QComboBox*>(r->widget.data()) : nullptr;
}
}  // namespace

void ListAddItem(Window dialog, int32_t id, const char* text) {
  if (QComboBox* c = ListOf(dialog, id)) c->addItem(QString::fromUtf8(text ? text : ""));
}
void ListClear(Window dialog, int32_t id) {
  if (QComboBox* c = ListOf(dialog, id)) c->clear();
}
void ListSelect(Window dialog, int32_t id, int32_t index) {
  if (QComboBox* c = ListOf(dialog, id))
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}
int32_t ListSelection(Window dialog, int32_t id) {
  QComboBox* c = ListOf(dialog, id);
  return c ? c->currentIndex() : -1;
}
int32_t ListCount(Window dialog, int32_t id) {
  QComboBox* c = ListOf(dialog, id);
  return c ? c->count() : 0;
}

void SetButtonImage(Window dialog, int32_t id, Bitmap picture) {
  WindowRecord* r = RecordOf(GetDialogItem(dialog, id));
  auto* b = r ? qobject_cast<QPushButton*>(r->widget.data()) : nullptr;
  if (!b) return;
  if (!picture) {
    b->setIcon(QIcon());
    return;
  }
  QPixmap pixmap = QPixmap::fromImage(picture->image);
  pixmap.setDevicePixelRatio(r->dialog->Ratio());
  b->setIcon(QIcon(pixmap));
  b->setIconSize(QSize(int(picture->image.width() / r->dialog->Ratio()),
                       int(picture->image.height() / r->dialog->Ratio())));
}

void InvalidateWindow(Window window) {
  if (DialogWidget* d = DialogOf(window)) {
    WindowRecord* r = RecordOf(window);
    if (r && !r->isDialog && r->widget) r->widget->update();
    else d->Invalidate();
  }
}

void SetTimer(Window dialog, uint32_t id, uint32_t ms) {
  if (DialogWidget* d = DialogOf(dialog)) d->StartTimer(id, ms);
}
void KillTimer(Window dialog, uint32_t id) {
  if (DialogWidget* d = DialogOf(dialog)) d->StopTimer(id);
}

void SetCapture(Window dialog) {
  WindowRecord* r = RecordOf(dialog);
  gCapture = r ? r->dialog->Self() : nullptr;
}
void ReleaseCapture() { gCapture = nullptr; }
Window GetCapture() { return gCapture; }

uint32_t TickCount() { return uint32_t(Clock().elapsed()); }

// ---------------------------------------------------------------------------
// Cursors
// ---------------------------------------------------------------------------
Cursor StandardCursorOf(StandardCursor kind) {
  static CursorObject arrow{QCursor(Qt::ArrowCursor)};
  static CursorObject wait{QCursor(Qt::WaitCursor)};
  return kind == kCursorWait ? &wait : &arrow;
}

Cursor CreateCursorFromPicture(const void* bytes, size_t size, int32_t hotX, int32_t hotY) {
  if (!bytes || !size) return nullptr;
  QImage image;
  if (!image.loadFromData(static_cast<const uchar*>(bytes), int(size))) return nullptr;
  return new CursorObject{QCursor(QPixmap::fromImage(image), hotX, hotY)};
}

void DestroyCursor(Cursor cursor) {
  if (cursor == StandardCursorOf(kCursorArrow) || cursor == StandardCursorOf(kCursorWait)) return;
  delete cursor;
}

void SetCursor(Cursor cursor) {
  if (!cursor) return;
  for (DialogWidget* d : OpenDialogs()) d->setCursor(cursor->cursor);
}

void BeginWaitCursor() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (gWaitDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor() {
  if (gWaitDepth <= 0) return;
  if (--gWaitDepth == 0) QApplication::restoreOverrideCursor();
}
