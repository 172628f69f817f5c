// The window layer on Qt's offscreen platform: a dialog from a template,
// its messages, controls, timers, posted messages, drawing and pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/CommonDialogs.h"
#include "platform/DrawContext.h"
#include "platform/Window.h"
#include "platform/common/DisplayCheck.h"

namespace {

// Runs one small dialog on Qt's offscreen platform and checks what its procedure saw. A test hands
// Run a function; the init message puts it on a zero timer, so it runs inside the modal loop that
// RunModalDialog starts. TestProc notes messages, commands and timer ticks in the fixture's Log,
// which it reaches through gLog. The function given to Run has to bring about the end of the
// dialog, with a command for id 3 or kIdCancel or a key that leads to one, or Run does not return.
constexpr DialogItemTemplate kItems[] = {
    {10, kClassStatic, 10, 10, 40, 16, nullptr},
    {11, kClassEdit, 60, 10, 40, 12, "start"},
    {12, kClassDropList, 10, 40, 60, 12, nullptr},
    {3, kClassDefaultButton, 100, 70, 40, 14, "OK"},
    {2, kClassPushButton, 50, 70, 40, 14, "Cancel"},
};
// The size is in dialog units, as in the items. The last number is the count of kItems and has to
// change along with it.
constexpr DialogTemplate kTemplate = {"LAYERTEST", 150, 90, "Layer test", "MS Sans Serif", 8,
                                      kItems, 5};

// What the procedure saw, and what a test does inside the dialog's loop.
struct Log {
  std::vector<uint32_t> messages;
  std::vector<uintptr_t> commands;
  int32_t timerTicks = 0;
  uintptr_t pressFlags = 0;
  intptr_t pressPoint = 0;
  intptr_t parameter = 0;
  std::function<void(Window)> onInit;
};
Log* gLog = nullptr;

intptr_t TestProc(Window dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Log& log = *gLog;
  // Noted before the switch, so messages the procedure does not handle are in the list too.
  log.messages.push_back(message);
  switch (message) {
    case kMsgInitDialog:
      log.parameter = lParam;
      if (log.onInit) log.onInit(dialog);
      return 0;
    case kMsgEraseBackground: {
      WinRect r;
      GetClientRect(dialog, &r);
      // For this message wParam carries the draw context. The colour is one the drawing test looks
      // for in its saved picture.
      FillRect(reinterpret_cast<DrawContext>(wParam), r, Rgb(10, 200, 30));
      return 1;
    }
    case kMsgCommand:
      log.commands.push_back(wParam);
      // The result is the id plus 100, so it cannot be mistaken for the id itself: OK gives 103
      // and Cancel 102.
      if (CommandId(wParam) == 3 || CommandId(wParam) == kIdCancel) EndDialog(dialog, CommandId(wParam) + 100);
      return 1;
    case kMsgLeftButtonDown:
      log.pressFlags = wParam;
      log.pressPoint = lParam;
      return 1;
    case kMsgTimer:
      if (++log.timerTicks == 2) KillTimer(dialog, uint32_t(wParam));
      return 1;
    default:
      return 0;
  }
}

// Finds the dialog by its object name, which is the template's name, and passes over hidden
// widgets. Null means none is showing.
QWidget* OpenDialogWidget(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// Keeps handling events until the time is up, so timers and posted messages get their turn while a
// test's function is still running.
void Pump(int milliseconds) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no dialog is opened without a
    // usable display.
    ASSERT_EQ(DisplayProblem(), nullptr) << "the tests run on QT_QPA_PLATFORM=offscreen";
    gLog = &log_;
  }
  void TearDown() override { gLog = nullptr; }
  // Runs the dialog; `inside` runs in its loop once it shows.
  int32_t Run(std::function<void(Window)> inside) {
    log_.onInit = [inside](Window dialog) {
      // The init message comes before the loop runs, so the function is put off to the loop's
      // first turn. It is captured by value, since the lambda runs after this call has returned.
      QTimer::singleShot(0, [inside, dialog] { inside(dialog); });
    };
    // The 4242 comes back as lParam of the init message, where the procedure stores it as
    // parameter.
    return RunModalDialog(&kTemplate, nullptr, TestProc, 4242);
  }
  Log log_;
};

TEST_F(WindowLayer, ADialogIsLaidOutFromDialogUnitsAndEndsWithItsResult) {
  WinRect client{}, control{};
  const int32_t result = Run([&](Window dialog) {
    GetClientRect(dialog, &client);
    GetItemRect(dialog, 11, &control);
    EXPECT_EQ(std::string(DialogTemplateName(dialog)), "LAYERTEST");
    EXPECT_EQ(GetControlId(GetDialogItem(dialog, 12)), 12);
    EXPECT_EQ(GetDialogItem(dialog, 99), nullptr);
    SendDialogMessage(dialog, kMsgCommand, CommandParam(3, kNotifyClicked), 0);
  });
  EXPECT_EQ(result, 103);
  EXPECT_EQ(log_.parameter, 4242);
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.front(), uint32_t(kMsgInitDialog));
  // MS Sans Serif 8 at 96 dpi: 6 x 13 pixels per 4 x 8 dialog units.
  EXPECT_EQ(client.right, 150 * 6 / 4);
  // Integer division drops the fraction: 90 units give 1170 / 8 = 146 pixels. The width has none
  // to drop: 150 * 6 / 4 = 225.
  EXPECT_EQ(client.bottom, 90 * 13 / 8);
  EXPECT_EQ(control.left, 60 * 6 / 4);
  EXPECT_EQ(control.top, 10 * 13 / 8);
  EXPECT_EQ(control.right - control.left, 40 * 6 / 4);
}

TEST_F(WindowLayer, EnterPressesTheDefaultButtonAndEscapeCancels) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    // The dialog runs twice in this test with the same Log, so the first run's command must not
    // count in the second.
    log_.commands.clear();
    const int32_t result = Run([key](Window) {
      QWidget* w = OpenDialogWidget("LAYERTEST");
      ASSERT_NE(w, nullptr);
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
    });
    EXPECT_EQ(result, key == Qt::Key_Return ? 103 : 102);
    ASSERT_EQ(log_.commands.size(), 1u);
    EXPECT_EQ(CommandNotification(log_.commands[0]), kNotifyClicked);
  }
}

TEST_F(WindowLayer, TextsListsTimersAndPostedMessagesReachTheProcedure) {
  std::string typed, cut;
  int32_t selected = -2, count = 0;
  Run([&](Window dialog) {
    SetItemText(dialog, 11, "12.5");  // an edit announces its change
    char text[64];
    GetItemText(dialog, 11, text, sizeof text);
    typed = text;
    // A buffer of 3 holds two characters and the closing zero, so "12.5" is cut to "12".
    GetItemText(dialog, 11, text, 3);
    cut = text;
    ListAddItem(dialog, 12, "one");
    ListAddItem(dialog, 12, "two");
    ListSelect(dialog, 12, 1);
    selected = ListSelection(dialog, 12);
    count = ListCount(dialog, 12);
    SetTimer(dialog, 7, 30);
    // Posted and not sent: it reaches the procedure when events are handled, which the Pump below
    // does. Those 200 ms would also hold several 30 ms ticks if the timer were not killed.
    PostDialogMessage(dialog, kMsgUser + 1, 5, 6);
    Pump(200);
    SendDialogMessage(dialog, kMsgCommand, CommandParam(kIdCancel, kNotifyClicked), 0);
  });
  EXPECT_EQ(typed, "12.5");
  EXPECT_EQ(cut, "12");
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(log_.timerTicks, 2);  // killed on its second tick
  EXPECT_NE(std::find(log_.messages.begin(), log_.messages.end(), kMsgUser + 1), log_.messages.end());
  bool sawEditChange = false;
  for (uintptr_t c : log_.commands)
    if (CommandId(c) == 11 && CommandNotification(c) == kNotifyEditChange) sawEditChange = true;
  EXPECT_TRUE(sawEditChange);
}

TEST_F(WindowLayer, MouseMessagesCarryDevicePixelsAndKeyFlags) {
  WinRect r{};
  Run([&](Window dialog) {
    QWidget* w = OpenDialogWidget("LAYERTEST");
    ASSERT_NE(w, nullptr);
    GetItemRect(dialog, 10, &r);  // a static: the mouse goes to the dialog
    // Three pixels right and four down from the corner of the static; the message has to report
    // the point in the dialog's coordinates and not the control's.
    const QPointF at(r.left + 3, r.top + 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(w, &press);
    SetCapture(dialog);
    EXPECT_EQ(GetCapture(), dialog);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    SendDialogMessage(dialog, kMsgCommand, CommandParam(kIdCancel, kNotifyClicked), 0);
  });
  EXPECT_EQ(PointX(log_.pressPoint), r.left + 3);
  EXPECT_EQ(PointY(log_.pressPoint), r.top + 4);
  EXPECT_EQ(log_.pressFlags, uintptr_t(kKeyLeftButton | kKeyControl));
  // -3 is packed as 0xFFFD and has to be sign-extended on the way out, or it would read as 65533.
  EXPECT_EQ(PointX(PointParam(-3, 70)), -3);  // 16-bit signed coordinates
  EXPECT_EQ(PointY(PointParam(-3, 70)), 70);
}

TEST_F(WindowLayer, DrawingGoesIntoTheDialogAndPicturesDecodeAtTheirSize) {
  QImage shot;
  Run([&](Window dialog) {
    // Lets waiting paint events run before the test draws by hand.
    Pump(20);
    DrawContext dc = GetDrawContext(GetDialogItem(dialog, 10));
    FillRect(dc, {0, 0, 8, 8}, Rgb(250, 0, 0));
    // The bytes of a pixel run blue, green, red. Two pixels take 6 bytes, and the row is padded to
    // the 8 passed below.
    const uint8_t bgr[8] = {255, 0, 0, 0, 255, 0, 0, 0};  // one blue and one green pixel (+ padding)
    BlitPixels(dc, bgr, 2, 1, 8, 24, 10, 0);
    ReleaseDrawContext(GetDialogItem(dialog, 10), dc);
    char path[] = "/tmp/nuvra-layer-XXXXXX.png";
    // Replaces the X's with a unique name; 4 is the length of ".png", which stays at the end.
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(SaveDialogPicture(dialog, path));
    shot.load(path);
    std::remove(path);
    SendDialogMessage(dialog, kMsgCommand, CommandParam(kIdCancel, kNotifyClicked), 0);
  });
  ASSERT_FALSE(shot.isNull());
  // The static's corner in pixels, 15 and 16, from 10 dialog units each way. The checks below add
  // the offsets used when drawing.
  const int x = 10 * 6 / 4, y = 10 * 13 / 8;
  EXPECT_EQ(shot.pixelColor(x + 2, y + 2), QColor(250, 0, 0));
  EXPECT_EQ(shot.pixelColor(x + 10, y), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(x + 11, y), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(10, 200, 30));  // the erase message's fill

  QImage picture(30, 20, QImage::Format_ARGB32);
  picture.fill(QColor(1, 2, 3));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // A size of 0 x 0 keeps the picture's own 30 x 20; other sizes scale it.
  Bitmap own = DecodePicture(png.constData(), size_t(png.size()), 0, 0);
  Bitmap sized = DecodePicture(png.constData(), size_t(png.size()), 12, 7);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(PictureWidth(own), 30);
  EXPECT_EQ(PictureHeight(own), 20);
  EXPECT_EQ(PictureWidth(sized), 12);
  EXPECT_EQ(PictureHeight(sized), 7);
  // Bytes that do not decode give null. The 13 is the length of the text without its closing zero.
  EXPECT_EQ(DecodePicture("not a picture", 13, 0, 0), nullptr);
  // The caller owns decoded pictures and has to give them back.
  DestroyPicture(own);
  DestroyPicture(sized);
}

TEST_F(WindowLayer, TheColourDialogKeepsItsCustomColoursAndCancelKeepsTheColour) {
  uint32_t colour = Rgb(10, 20, 30);
  // Set up before the call, because the dialog blocks until it is closed; the timer fires inside
  // its loop and presses the key.
  QTimer::singleShot(0, [] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  });
  EXPECT_FALSE(ChooseColourDialog(nullptr, &colour));
  EXPECT_EQ(colour, Rgb(10, 20, 30));
  CustomColours()[3] = Rgb(1, 2, 3);
  QTimer::singleShot(0, [] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  });
  // Return accepts the dialog with the colour it was opened with, so the value stays the same
  // while the result turns true.
  EXPECT_TRUE(ChooseColourDialog(nullptr, &colour));
  EXPECT_EQ(colour, Rgb(10, 20, 30));
  EXPECT_EQ(CustomColours()[3], Rgb(1, 2, 3));
}

TEST(DisplayCheck, NoPlatformThatCanStartIsReportedCleanly) {
  const char* saved = std::getenv("QT_QPA_PLATFORM");
  // Copied at once, since a later setenv may invalidate the pointer that getenv returned.
  std::string keep = saved ? saved : "";
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const char* display = std::getenv("DISPLAY");
  std::string keepDisplay = display ? display : "";
  ::setenv("DISPLAY", ":987", 1);  // no such server
  const char* problem = DisplayProblem();
  ASSERT_NE(problem, nullptr);
  EXPECT_STREQ(problem, "cannot open the dialog: no display");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The same process now gets a different answer, so the check reads the environment anew on each
  // call.
  EXPECT_EQ(DisplayProblem(), nullptr);
  // An empty string stands for a variable that was not set, so it is removed again and not set to
  // nothing.
  if (keepDisplay.empty()) ::unsetenv("DISPLAY");
  else ::setenv("DISPLAY", keepDisplay.c_str(), 1);
  if (keep.empty()) ::unsetenv("QT_QPA_PLATFORM");
  else ::setenv("QT_QPA_PLATFORM", keep.c_str(), 1);
}

}  // namespace
