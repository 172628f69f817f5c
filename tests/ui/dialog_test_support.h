// Driving the real dialog of the real plug-in, shown by the real host on
// Qt's offscreen platform: mouse and key events at the places of the
// controls, and the settings the dialog leaves in the host's handle.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/DialogHost.h"
#include "app/FilterRun.h"
#include "app/HostCallbacks.h"
#include "app/app_test_support.h"
#include "resources/Resources.h"
#include "settings/ParamBlock.h"

namespace uitest {

constexpr const char kMain[] = "DISSOLVESANSPARAM";

inline QWidget* OpenWindow(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}
inline QWidget* Main() { return OpenWindow(kMain); }

inline void Pump(int milliseconds) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (t.elapsed() < milliseconds);
}

inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A control's rectangle in the dialog's layout pixels, from the template
// (MS Sans Serif 8 at 96 dpi: 6 x 13 pixels per 4 x 8 dialog units).
inline QRect RectOf(int32_t id, const char* templateName = kMain) {
  const DialogTemplate* t = FindDialogTemplate(templateName);
  for (int32_t i = 0; t && i < t->itemCount; ++i) {
    const DialogItemTemplate& it = t->items[i];
    if (it.id == id) return QRect(it.x * 6 / 4, it.y * 13 / 8, it.cx * 6 / 4, it.cy * 13 / 8);
  }
  ADD_FAILURE() << "no control " << id;
  return QRect();
}
inline QPoint CentreOf(int32_t id) { return RectOf(id).center(); }

inline void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* w = Main();
  ASSERT_NE(w, nullptr);
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                held, modifiers);
  QApplication::sendEvent(w, &e);
  QCoreApplication::processEvents();  // the posted first move of a press
}
inline void Press(QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
  Mouse(QEvent::MouseButtonPress, at, b, m);
}
inline void DragTo(QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
  Mouse(QEvent::MouseMove, at, Qt::LeftButton, m);
}
inline void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton) {
  Mouse(QEvent::MouseButtonRelease, at, b);
}
inline void Click(QPoint at) {
  Press(at);
  Release(at);
}

template <typename W>
W* Control(int32_t id) {
  QWidget* main = Main();
  return main ? main->findChild<W*>(QStringLiteral("id%1").arg(id)) : nullptr;
}
inline QString Text(int32_t id) {
  if (auto* e = Control<QLineEdit>(id)) return e->text();
  if (auto* b = Control<QPushButton>(id)) return b->text();
  return QString();
}
inline void PressButton(int32_t id) {
  auto* b = Control<QAbstractButton>(id);
  ASSERT_NE(b, nullptr) << id;
  b->click();
  QCoreApplication::processEvents();
}

// Types the text into an edit field, replacing what it shows.
inline void Type(int32_t id, const QString& text) {
  auto* e = Control<QLineEdit>(id);
  ASSERT_NE(e, nullptr) << id;
  e->setFocus();
  e->selectAll();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(e, &press);
  }
}
inline void Key(Qt::Key key) {
  QWidget* w = Main();
  ASSERT_NE(w, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// The settings record in the host's parameters handle.
inline ParamBlock& Params() {
  return *reinterpret_cast<ParamBlock*>(gHost->handles.live.at(gHost->record->parameters)->data);
}
inline int32_t Advances() { return gHost->counters.advanceCalls; }

// A scratch folder with a private settings folder; runs of the filter with
// its dialog, driven by a script once the first preview is on screen.
class DialogRun : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    const std::string store = Path("store");
    ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
    UseSettingsDir(store);
  }
  void TearDown() override {
    SetFirstPreviewHook(nullptr);
    ScratchFolderTest::TearDown();
  }

  RunOptions Options(const std::string& input) {
    RunOptions o;
    o.pluginPath = NUVRA_TEST_PLUGIN;
    o.inputPath = input;
    o.outputPath = Path("out.png");
    o.dialog = true;
    return o;
  }
  std::string Image(int32_t w, int32_t h, int32_t planes = 3, int32_t depth = 8,
                    const char* extension = "png") {
    const std::string path =
        Path("in-" + std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(depth) + "." + extension);
    apptest::WriteImageOrFail(path, apptest::MakeImage(w, h, planes, false, depth));
    return path;
  }
  // Runs the filter; `script` runs inside the dialog once its first preview
  // shows; afterwards the dialog is ended with OK (accept) or Cancel unless
  // the script ended it.
  int Run(RunOptions o, std::function<void()> script, bool accept = false) {
    ran_ = false;
    SetFirstPreviewHook([this, script, accept] {
      ran_ = true;
      script();
      if (Main()) Key(accept ? Qt::Key_Return : Qt::Key_Escape);
    });
    const int code = RunFilter(o, &report_);
    SetFirstPreviewHook(nullptr);
    EXPECT_TRUE(ran_) << "the dialog showed no preview: " << report_.message;
    return code;
  }
  // A recorded number (an integer, float or enumerated item's value).
  double Recorded(const char (&key)[5]) const {
    const DescriptorItem* item = report_.recorded.Find(FourCC(key));
    if (!item) return -1e9;
    if (item->type == kDescEnumerated) return item->enumValue;
    if (item->type == kDescInteger) return item->integer;
    return item->number;
  }

  RunReport report_;
  bool ran_ = false;
};

}  // namespace uitest
