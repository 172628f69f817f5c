// The main dialog through the real plug-in, host and window layer: events
// at the places of the controls, and the settings the dialog leaves.
#include "tests/ui/dialog_test_support.h"

#include <QImage>

#include <algorithm>
#include <cstring>

#include "app/ResultCodes.h"
#include "ui/ControlTable.h"

namespace uitest {
namespace {

// The control ids the tests press.
constexpr int32_t kHorizonTrack = 37, kHorizonEdit = 86, kSpinEdit = 153;

using DialogTest = DialogRun;

// The edit goes through two states: the record keeps 50 while the field shows 150, then the timer
// clamps both to 100. A failed ASSERT inside the script leaves only the lambda; Run still ends the
// dialog and the checks after it are reached.
TEST_F(DialogTest, TypingIsRenderedOneSecondLaterClampedToTheSlider) {
  const int code = Run(Options(Image(64, 48)), [] {
    const int32_t before = Advances();
    Type(kHorizonEdit, "150");
    EXPECT_EQ(Text(kHorizonEdit), "150");  // left as typed
    EXPECT_FLOAT_EQ(Params().horizonFloat, 50.0f);
    EXPECT_EQ(Advances(), before);  // nothing rendered while typing
    ASSERT_TRUE(WaitFor([] { return Text(kHorizonEdit) == "100"; }, 3000));
    EXPECT_FLOAT_EQ(Params().horizonFloat, 100.0f);
    EXPECT_GT(Advances(), before);  // the timer rendered it

    Type(kSpinEdit, "abc");  // not a number: 0, not the minimum -90
    ASSERT_TRUE(WaitFor([] { return Params().spin == 0.0f && Advances() > 0; }, 3000));
    // The wait above can be satisfied before the timer fires, because Advances counts from the
    // start of the run and the horizon render has already raised it. Pumping 1200 ms outlasts the
    // one-second delay, so the next check sees the value the timer left.
    Pump(1200);
    EXPECT_FLOAT_EQ(Params().spin, 0.0f);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
  // Recorded gives -1e9 for a missing key, so a setting that was never recorded fails here too.
  EXPECT_DOUBLE_EQ(Recorded("0019"), 100.0);
}

TEST_F(DialogTest, TabMovesBetweenTheEditFieldsAndLists) {
  std::vector<std::string> order;
  const int code = Run(Options(Image(32, 24)), [&] {
    QWidget* main = Main();
    // Qt reports a focus widget only within the active window, so the dialog is made active before
    // focus is set and read.
    QApplication::setActiveWindow(main);
    Control<QLineEdit>(kHorizonEdit)->setFocus();
    // Each pass notes the focused field before it sends Tab, so the list begins with the horizon
    // edit and the sixth Tab goes unrecorded.
    for (int i = 0; i < 6; ++i) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      order.push_back(focused->objectName().toStdString());
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QApplication::sendEvent(focused, &tab);
    }
  });
  EXPECT_EQ(code, kExitCancelled);
  // horizon, offset, perspective, altitude and spin edits, then the style list.
  EXPECT_EQ(order, (std::vector<std::string>{"id86", "id91", "id85", "id104", "id153", "id147"}));
}

TEST_F(DialogTest, EnterInAnEditFieldIsOkAndRendersWhatWasTyped) {
  // Run is left at its default of Cancel, so an OK exit code can only come from the Return sent to
  // the field. Once that has closed the dialog, Main() is null and Run sends no key of its own.
  const int code = Run(Options(Image(32, 24)), [] {
    QApplication::setActiveWindow(Main());
    Type(kHorizonEdit, "61");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Control<QLineEdit>(kHorizonEdit), &enter);
    EXPECT_EQ(Main(), nullptr);  // the dialog has ended
  });
  ASSERT_EQ(code, kExitOk) << report_.message;
  // The script never waits for the one-second timer, so 61 gets here because Enter takes over the
  // pending text.
  EXPECT_DOUBLE_EQ(Recorded("0019"), 61.0);
}

TEST_F(DialogTest, AFractionalSettingShowsExactlyAndSurvivesOk) {
  RunOptions o = Options(Image(64, 48));
  o.settings = {"horizon float=12.5"};
  const int code = Run(o, [] {
    EXPECT_EQ(Text(kHorizonEdit), "12.5");
    EXPECT_FLOAT_EQ(Params().horizonFloat, 12.5f);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
  EXPECT_DOUBLE_EQ(Recorded("0019"), 12.5);
  EXPECT_TRUE(report_.outputWritten);
}

TEST_F(DialogTest, NextModeWrapsFromTheLastModeToTheFirst) {
  RunOptions o = Options(Image(64, 48));
  o.settings = {"glue=GL69"};
  const int code = Run(o, [] {
    ASSERT_EQ(Params().glue, 69);
    PressButton(kIdNextMode);
    EXPECT_EQ(Params().glue, 1);
    // The list counts from 0 and glue from 1, so mode 1 is row 0.
    EXPECT_EQ(Control<QComboBox>(kIdModeList)->currentIndex(), 0);
    PressButton(kIdNextMode);
    EXPECT_EQ(Params().glue, 2);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
  // The recorded value is the four-character code itself, not the mode number. It passes through a
  // double, which holds 32-bit integers exactly, so the cast back loses nothing.
  EXPECT_EQ(uint32_t(Recorded("GLUE")), FourCC("GL02"));
}

TEST_F(DialogTest, EcceDrawsASeedBelow2048AndRenamesTheSettings) {
  const int code = Run(Options(Image(32, 24)), [] {
    // The seed is drawn at random, so a single press could land in range by luck; twelve make a
    // wrong range more likely to show.
    for (int i = 0; i < 12; ++i) {
      PressButton(kIdEcce);
      EXPECT_GE(Params().randomSeed, 0);
      EXPECT_LE(Params().randomSeed, 2047);
      EXPECT_STREQ(Params().name, "random settings");
    }
  });
  EXPECT_EQ(code, kExitCancelled);
}

TEST_F(DialogTest, CancelAfterManyChangesRestoresTheOpeningLookExactly) {
  RunOptions o = Options(Image(80, 60));
  o.settings = {"horizon float=33.25", "glue=GL07", "water red=4660"};
  // Both blocks start zeroed, so a member that CopyLook does not write has the same value in each
  // and cannot upset the memcmp below.
  ParamBlock opening{}, after{};
  const int code = Run(o, [&] {
    CopyLook(Params(), opening, false);
    PressButton(kIdDice);
    PressButton(kIdNextMode);
    PressButton(kIdEcce);
    Press(CentreOf(kHorizonTrack));
    DragTo(CentreOf(kHorizonTrack) + QPoint(40, 0));
    Release(CentreOf(kHorizonTrack) + QPoint(40, 0));
    Press(CentreOf(kIdLightPad));
    Release(CentreOf(kIdLightPad) + QPoint(-5, 9));
    PressButton(kIdUndo);
    PressButton(kIdReset);
    Type(kSpinEdit, "45");
    Click(CentreOf(kIdPreview));
    PressButton(kIdDice);
    ParamBlock changed{};
    CopyLook(Params(), changed, false);
    // Without this check the test could pass on changes that had no effect, since there would be
    // nothing to restore.
    EXPECT_NE(std::memcmp(&changed, &opening, sizeof changed), 0);
    // Escape is sent here rather than left to Run, so that the restored record can be read from
    // the host's handle while the script is still running.
    Key(Qt::Key_Escape);
    CopyLook(Params(), after, false);
  });
  EXPECT_EQ(code, kExitCancelled);
  EXPECT_EQ(report_.result, userCanceledErr);
  EXPECT_EQ(std::memcmp(&after, &opening, sizeof after), 0);
  EXPECT_FLOAT_EQ(after.horizonFloat, 33.25f);
  EXPECT_EQ(after.glue, 7);
  EXPECT_FALSE(report_.outputWritten);
}

TEST_F(DialogTest, AFloatImageGreysTheModeListItsLabelAndTheNextModeButton) {
  RunOptions o = Options(Image(40, 30, 3, 32, "tif"));
  o.outputPath = Path("out.tif");
  QImage shot;
  const int code = Run(o, [&] {
    EXPECT_FALSE(Control<QComboBox>(kIdModeList)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(kIdNextMode)->isEnabled());
    const int32_t glue = Params().glue;
    // This sends mouse events to the dialog at the button's place, the route a user's click takes,
    // instead of calling click() on the widget as PressButton does.
    Click(CentreOf(kIdNextMode));
    EXPECT_EQ(Params().glue, glue);
    // The picture is taken while the dialog exists; its pixels are examined after Run has
    // returned.
    shot = Main()->grab().toImage();
  });
  EXPECT_EQ(code, kExitCancelled);
  ASSERT_FALSE(shot.isNull());
  // The label is written in grey, and the labels of working controls in black.
  auto darkest = [&](QRect r) {
    // The minimum picks out the strokes of the text, however much light background the rectangle
    // holds.
    int lowest = 255;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) lowest = std::min(lowest, qGray(shot.pixel(x, y)));
    return lowest;
  };
  EXPECT_GE(darkest(RectOf(kIdModeLabel)), 120);
  // The enabled label is the control sample: it shows that this measure does find black text, so
  // the high value above means grey and not a missed label.
  EXPECT_LT(darkest(RectOf(36)), 60);
}

TEST_F(DialogTest, APressOnASliderMovesItAtOnceAndTheReleaseRendersOnce) {
  const int code = Run(Options(Image(64, 48)), [] {
    // What one render asks of the host: a typed value, rendered by the timer.
    int32_t before = Advances();
    Type(kHorizonEdit, "50");
    ASSERT_TRUE(WaitFor([&] { return Advances() > before; }, 3000));
    // WaitFor returns at the first advance call, which may be partway through a render. The extra
    // 50 ms lets the remaining calls arrive before they are counted.
    Pump(50);
    const int32_t oneRender = Advances() - before;

    const QRect track = RectOf(kHorizonTrack);
    before = Advances();
    Press(QPoint(track.left() + track.width() / 4, track.center().y()));
    const QString shown = Text(kHorizonEdit);
    EXPECT_NE(shown, "50");  // the thumb followed the press
    EXPECT_LT(shown.toDouble(), 40.0);
    DragTo(QPoint(track.right() + 300, track.center().y()));
    EXPECT_EQ(Text(kHorizonEdit), "100");  // pinned to the end
    // During the drag only the field follows the thumb; the record keeps the earlier 50 until the
    // release.
    EXPECT_FLOAT_EQ(Params().horizonFloat, 50.0f);
    EXPECT_EQ(Advances(), before);  // no render during the drag
    Release(QPoint(track.right() + 300, track.center().y()));
    EXPECT_FLOAT_EQ(Params().horizonFloat, 100.0f);
    // Equality with the measured cost of one render rules out both a missing render and a second
    // one.
    EXPECT_EQ(Advances() - before, oneRender);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
}

TEST_F(DialogTest, TheLightPadBeyondItsCircleLaysTheLightOnTheHorizonAndCtrlPointsItUp) {
  const int code = Run(Options(Image(64, 48)), [] {
    const QRect pad = RectOf(kIdLightPad);
    Press(pad.center());
    // The drag is purely horizontal, so once the light is held to the rim the whole unit length
    // falls on x, with y near 0.
    DragTo(pad.center() + QPoint(400, 0));
    Release(pad.center() + QPoint(400, 0));
    const ParamBlock& p = Params();
    EXPECT_NEAR(p.lightZ, 0.0f, 1e-6);
    EXPECT_NEAR(p.lightX * p.lightX + p.lightY * p.lightY, 1.0f, 1e-5);
    EXPECT_GT(p.lightX, 0.99f);

    // The press is near the corner, far from the centre, so a light pointing straight up (0, 0, 1)
    // must come from Ctrl and not from the position.
    Press(pad.topLeft() + QPoint(3, 3), Qt::ControlModifier);
    Release(pad.topLeft() + QPoint(3, 3));
    EXPECT_FLOAT_EQ(Params().lightX, 0.0f);
    EXPECT_FLOAT_EQ(Params().lightY, 0.0f);
    EXPECT_FLOAT_EQ(Params().lightZ, 1.0f);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
}

TEST_F(DialogTest, ZoomStepsByOneWithItsPercentagesAndPanningStopsAtTheEdges) {
  // 3000 pixels into a pane 646 wide: the whole image at 1/5.
  const int code = Run(Options(Image(3000, 200)), [] {
    // 3000 / 646 is about 4.6, so 5 is the smallest whole divisor that fits: a fifth is 600 pixels
    // wide, a quarter would be 750.
    EXPECT_EQ(Text(kIdZoomPercent), "20%");
    EXPECT_FALSE(Control<QPushButton>(kIdZoomOut)->isEnabled());
    // The first preview was rendered from the host's pixels at a fifth of the rate.
    const auto& rates = gHost->counters.inRates;
    // Rates are fixed point with 65536 for 1, so 5 * 65536 asks for every fifth pixel.
    EXPECT_NE(std::find(rates.begin(), rates.end(), 5 * 65536), rates.end());
    for (const char* text : {"25%", "33%", "50%", "100%"}) {
      PressButton(kIdZoomIn);
      EXPECT_EQ(Text(kIdZoomPercent), text);
    }
    EXPECT_EQ(Params().previewScale, 1);
    EXPECT_FALSE(Control<QPushButton>(kIdZoomIn)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(kIdZoomOut)->isEnabled());

    // Panning: far right and far left stop at the ends; only the release renders.
    const QPoint middle = CentreOf(kIdPreview);
    Press(middle);
    DragTo(middle + QPoint(-5000, 0));
    const int32_t inner = RectOf(kIdPreview).width() - 4;
    EXPECT_EQ(Params().panX, 3000 - inner);
    EXPECT_EQ(Params().panY, 0);
    DragTo(middle + QPoint(5000, 300));
    EXPECT_EQ(Params().panX, 0);
    EXPECT_EQ(Params().panY, 0);
    // Overshoot is not remembered: the pan was stopped at 0, and moving back 100 pixels gives 100
    // at once, although the pointer is still 4900 pixels right of the press.
    DragTo(middle + QPoint(5000 - 100, 300));
    EXPECT_EQ(Params().panX, 100);
    Release(middle + QPoint(5000 - 100, 300));

    PressButton(kIdZoomOut);
    EXPECT_EQ(Text(kIdZoomPercent), "50%");
    PressButton(kIdZoomPercent);
    EXPECT_EQ(Text(kIdZoomPercent), "100%");
    // Four steps retrace the scales from 100%: 50%, 33%, 25%, 20%.
    for (int i = 0; i < 4; ++i) PressButton(kIdZoomOut);
    EXPECT_EQ(Text(kIdZoomPercent), "20%");
    EXPECT_EQ(Params().panX, 0);  // zoomed out to the whole image
  });
  EXPECT_EQ(code, kExitCancelled);
}

TEST_F(DialogTest, AClickInTheMarginPicksACentreOutsideTheImage) {
  const int code = Run(Options(Image(100, 50)), [] {
    const QRect preview = RectOf(kIdPreview);
    // The image is smaller than the pane, so there is margin on both sides. The centre is a
    // fraction of the image's size, hence below 0 on the left and above 1 on the right.
    Click(QPoint(preview.left() + 10, preview.center().y()));
    EXPECT_LT(Params().xCenter, 0.0f);
    Click(QPoint(preview.right() - 10, preview.center().y()));
    EXPECT_GT(Params().xCenter, 1.0f);
    Click(preview.center());
    // The tolerances amount to 3 pixels of the 100 across and 2.5 of the 50 down.
    EXPECT_NEAR(Params().xCenter, 0.5f, 0.03f);
    EXPECT_NEAR(Params().yCenter, 0.5f, 0.05f);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
}

TEST_F(DialogTest, TheIconOpensTheAboutBoxAndTheDialogResumesAfterIt) {
  bool aboutShown = false;
  const int code = Run(Options(Image(32, 24)), [&] {
    // The box runs its own modal loop: it is closed from a timer inside it.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (QWidget* about = OpenWindow("ABOUTBOX")) {
        aboutShown = true;
        about->close();
        watcher.stop();
      }
    });
    // The timer must be running before the click, because the click may not return until the box
    // has closed.
    watcher.start(10);
    Click(CentreOf(kIdAboutIcon));
    WaitFor([&] { return aboutShown && !OpenWindow("ABOUTBOX"); }, 2000);
    EXPECT_NE(Main(), nullptr);
    PressButton(kIdEcce);  // the dialog works again
    EXPECT_STREQ(Params().name, "random settings");
  }, true);
  EXPECT_TRUE(aboutShown);
  ASSERT_EQ(code, kExitOk) << report_.message;
}

TEST_F(DialogTest, OddImagesOpenAndRenderThroughOk) {
  struct Case {
    int32_t w, h, planes, depth;
    const char* extension;
    bool previewRows;  // the fitting scale leaves rows to show
  };
  // For 30000 x 20 the width needs a divisor of about 47, and 20 rows divided by that leave less
  // than one, so no preview calls are demanded there.
  const Case cases[] = {{1, 1, 3, 8, "png", true},
                        {30000, 20, 3, 8, "png", false},
                        {50, 40, 1, 16, "png", true},
                        {50, 40, 3, 32, "tif", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " depth " + std::to_string(c.depth));
    RunOptions o = Options(Image(c.w, c.h, c.planes, c.depth, c.extension));
    o.outputPath = Path(std::string("odd.") + c.extension);
    o.dialogScript = DialogScript::accept;
    // A fresh report for each case keeps the counters and messages of one run out of the next.
    RunReport report;
    ASSERT_EQ(RunFilter(o, &report), kExitOk) << report.message;
    EXPECT_TRUE(report.outputWritten);
    if (c.previewRows) {
      EXPECT_GT(report.counters.displayPixelsCalls, 0);
    }
  }
}

TEST_F(DialogTest, WithoutPixelDisplayTheDialogOpensWithoutAPreview) {
  RunOptions o = Options(Image(64, 48));
  o.withholdDisplayPixels = true;
  // Run is not used here: it works from the first preview and fails the test when none appears,
  // which is just what this case expects.
  o.dialogScript = DialogScript::accept;  // pressed a moment after it opened
  ASSERT_EQ(RunFilter(o, &report_), kExitOk) << report_.message;
  EXPECT_EQ(report_.counters.displayPixelsCalls, 0);
  EXPECT_TRUE(report_.outputWritten);
}

// Per-plane requests: while the view is panned the host is asked for one
// plane at a time, at the view's rate.
TEST_F(DialogTest, PanningFetchesTheViewPlaneByPlane) {
  const int code = Run(Options(Image(2000, 100)), [] {
    // At 100% the 2000 pixels are wider than the pane, which leaves room to pan, and one pixel of
    // drag is one pixel of image.
    PressButton(kIdZoomPercent);
    // The request list grows through the whole run, so the drag's own requests are those from this
    // index on.
    const size_t before = gHost->counters.inRequests.size();
    const int32_t panBefore = Params().panX;
    const QPoint middle = CentreOf(kIdPreview);
    Press(middle);
    DragTo(middle + QPoint(-50, 0));
    // This guards the indexing below, and it comes before the release so that only requests made
    // during the drag count.
    ASSERT_GE(gHost->counters.inRequests.size(), before + 3);
    const VRect r = gHost->counters.inRequests[before];
    EXPECT_EQ(Params().panX, panBefore + 50);
    EXPECT_EQ(r.left, panBefore + 50);
    // The image has three planes, so three requests in a row with the same left edge are one view
    // fetched plane by plane.
    for (size_t i = before; i < before + 3; ++i) EXPECT_EQ(gHost->counters.inRequests[i].left, r.left);
    EXPECT_EQ(gHost->counters.inRates[before], 65536);
    Release(middle + QPoint(-50, 0));
  });
  EXPECT_EQ(code, kExitCancelled);
}

}  // namespace
}  // namespace uitest
