// Inside the window layer: the Qt objects behind Window, DrawContext and
// Bitmap. Only the layer's own Qt files include this.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/DrawContext.h"
#include "platform/Window.h"

class DialogWidget;

// One window of the layer: a dialog or one of its controls. Controls that
// the dialog paints itself have no widget of their own.
struct WindowRecord {
  DialogWidget* dialog = nullptr;  // the dialog (for a dialog: itself)
  bool isDialog = false;
  int32_t id = -1;
  ControlClass cls = kClassStatic;
  QRect rect;                  // device pixels in the dialog's client area
  QPointer<QWidget> widget;    // null for painted statics
  bool enabled = true;
  std::string text;
};

struct BitmapObject {
  QImage image;  // ARGB32, premultiplied
};

struct FontObject {
  QFont font;
};

struct CursorObject {
  QCursor cursor;
};

struct DrawContextObject {
  QPainter painter;
  WindowRecord* window = nullptr;
  bool onBacking = false;  // drawing into the dialog's backing picture
  QPoint origin;           // device pixels of the window's top left corner
};

// The dialog: a backing picture in device pixels that the dialog procedure
// paints into, with the standard controls as Qt widgets on top of it.
class DialogWidget : public QDialog {
 public:
  DialogWidget(const DialogTemplate* t, QWidget* parent, WindowProc proc, intptr_t parameter);
  ~DialogWidget() override;

  WindowRecord* Self() { return &self_; }
  WindowRecord* Item(int32_t id);
  const std::vector<std::unique_ptr<WindowRecord>>& Items() const { return items_; }
  const DialogTemplate* Template() const { return template_; }
  double Ratio() const { return ratio_; }
  QImage& Backing() { return backing_; }

  intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void Post(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void End(int32_t result);
  bool Ended() const { return ended_; }
  int32_t Run();

  void Invalidate();
  void ShowBacking() { update(); }
  void StartTimer(uint32_t id, uint32_t ms);
  void StopTimer(uint32_t id);
  void StopAllTimers();
  int32_t DefaultButton() const { return defaultId_; }
  // Turns a layout rectangle into device pixels and back.
  QRect ToLogical(const QRect& device) const;
  // A panel shown beside a common dialog's own controls: the area the
  // template keeps for them (at its left) is dropped and the rest moves left.
  void DropPanelArea();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool event(QEvent* e) override;

 private:
  void Build();
  void SendMouse(uint32_t message, QMouseEvent* e);

  const DialogTemplate* template_;
  WindowProc proc_;
  intptr_t parameter_;
  WindowRecord self_;
  std::vector<std::unique_ptr<WindowRecord>> items_;
  std::map<uint32_t, QTimer*> timers_;
  QImage backing_;
  double ratio_ = 1.0;
  double unitX_ = 1.5, unitY_ = 1.625;  // layout pixels per dialog unit
  int32_t defaultId_ = -1;
  bool dirty_ = true;
  bool painting_ = false;
  bool ended_ = false;
  int32_t result_ = 0;
};

WindowRecord* RecordOf(Window w);
DialogWidget* DialogOf(Window w);
// Makes sure a QApplication exists; false (with the reason) when none can.
bool EnsureApplication(const char** problem);
// The font the standard controls use: the template font's stand-in.
QFont DialogFont(const DialogTemplate* t);
// Base units (average character width and height, layout pixels) of a template's font.
void TemplateBaseUnits(const DialogTemplate* t, int32_t* baseX, int32_t* baseY);
QColor ToQColor(ColourRef c);
