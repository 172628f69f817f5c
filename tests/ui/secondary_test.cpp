// The dialog's file dialog with the preset preview, its colour pickers, the
// host program's dialog commands, and a dialog that cannot open.
#include "tests/ui/dialog_test_support.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QListView>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/ResultCodes.h"
#include "support/processes.h"
#include "ui/ControlTable.h"

namespace uitest {
namespace {

using SecondaryTest = DialogRun;

// Looks through the application's widgets on each call, since the panel belongs to the file dialog
// and comes and goes with it. Null means it is not on screen at the moment; the load test polls on
// that.
QWidget* Panel() {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == "FANCY_OPEN4" && w->isVisible()) return w;
  return nullptr;
}

// Points at an entry of the dialog's file list, as a click on it does.
void PointAt(QFileDialog* d, const std::string& path) {
  auto* view = d->findChild<QListView*>("listView");
  ASSERT_NE(view, nullptr);
  auto* model = qobject_cast<QFileSystemModel*>(view->model());
  ASSERT_NE(model, nullptr);
  const QString p = QString::fromStdString(path);
  // QFileSystemModel lists folders in the background, so just after setDirectory the entry may be
  // missing or the view may still show the old folder. Selecting before both have settled would
  // not point at the wanted row. A failed ASSERT leaves this helper alone; the calling test
  // carries on with the failure recorded.
  ASSERT_TRUE(WaitFor([&] { return model->index(p).isValid() && model->index(p).row() >= 0 &&
                                   view->rootIndex() == model->index(p).parent(); }, 2000));
  view->setCurrentIndex(model->index(p));
  Pump(20);
}

// A missing panel gives a null image, which the test has to rule out before it compares pictures.
QImage PanelPicture() {
  QWidget* panel = Panel();
  return panel ? panel->grab().toImage() : QImage();
}

// Answers the next file dialog with `path` (or cancels it when empty): the
// path typed into its file name field, then the dialog's OK.
void AnswerFileDialog(QTimer* watcher, const std::string& path) {
  // The press that opens a modal dialog does not return until the dialog closes, so the answer has
  // to come from a timer started beforehand. `path` is captured by value because the lambda runs
  // after this function has returned. The connection lasts as long as the watcher, which must
  // outlive the press.
  QObject::connect(watcher, &QTimer::timeout, [path] {
    // Null for any other modal widget, so ticks before the file dialog is up do nothing.
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    if (path.empty()) {
      d->reject();
      return;
    }
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return;
    name->setText(QString::fromStdString(path));
    // QFileDialog::accept is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  watcher->start(10);
}

TEST_F(SecondaryTest, TheLoadDialogShowsAPresetsThumbnailAndKeepsItForOtherFiles) {
  // A preset with a thumbnail: saved from the dialog of a first run.
  const std::string preset = Path("sunset.q8r");
  std::filesystem::create_directory(Path("folder"));
  {
    RunOptions o = Options(Image(64, 48));
    o.settings = {"water red=60000"};
    Run(o, [&] {
      QTimer watcher;
      AnswerFileDialog(&watcher, preset);
      PressButton(kIdSave);
    });
    ASSERT_TRUE(std::filesystem::exists(preset));
  }

  QImage empty, shown, afterFolder;
  bool loaded = false;
  const int code = Run(Options(Image(64, 48)), [&] {
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // The panel may appear later than the dialog; the timer keeps ticking until both are there.
      if (!d || !Panel()) return;
      // Stopped first because the waits below run the event loop, where another tick would enter
      // this lambda again halfway through.
      watcher.stop();
      Pump(20);
      empty = PanelPicture();
      d->setDirectory(QString::fromStdString(dir_));
      PointAt(d, preset);
      shown = PanelPicture();
      PointAt(d, Path("folder"));  // not a preset
      afterFolder = PanelPicture();
      d->reject();
    });
    watcher.start(10);
    PressButton(kIdLoad);
    loaded = true;
  });
  EXPECT_EQ(code, kExitCancelled);
  ASSERT_TRUE(loaded);
  // Two null images compare equal, so these checks keep the comparisons below from passing or
  // failing on missing pictures.
  ASSERT_FALSE(empty.isNull());
  ASSERT_FALSE(shown.isNull());
  EXPECT_NE(shown, empty);         // the thumbnail came up
  EXPECT_EQ(afterFolder, shown);   // and stayed for a file that is no preset
}

TEST_F(SecondaryTest, SaveLoadUndoResetAndDiceGoThroughTheStores) {
  const std::string preset = Path("calm.q8r");
  {
    RunOptions o = Options(Image(64, 48));
    o.settings = {"horizon float=77", "size float=12.5"};
    Run(o, [&] {
      QTimer watcher;
      AnswerFileDialog(&watcher, preset);
      PressButton(kIdSave);
      EXPECT_STREQ(Params().name, "calm.q8r");
    });
  }
  ASSERT_TRUE(std::filesystem::exists(preset));
  const int code = Run(Options(Image(64, 48)), [&] {
    // The new run starts at 50, not at the 77 of the run before, so a 77 further down can come
    // only from the preset.
    EXPECT_FLOAT_EQ(Params().horizonFloat, 50.0f);
    {
      QTimer watcher;  // a cancelled load changes nothing
      // The inner scope ends this watcher before the next press; still ticking, it would cancel
      // the dialog that is meant to take the preset.
      AnswerFileDialog(&watcher, "");
      PressButton(kIdLoad);
      EXPECT_FLOAT_EQ(Params().horizonFloat, 50.0f);
    }
    const int32_t before = Advances();
    QTimer watcher;
    AnswerFileDialog(&watcher, preset);
    PressButton(kIdLoad);
    EXPECT_FLOAT_EQ(Params().horizonFloat, 77.0f);
    EXPECT_EQ(Text(90), "12.5");
    EXPECT_STREQ(Params().name, "calm.q8r");
    EXPECT_GT(Advances(), before);  // rendered

    // One undo takes back the whole load: the horizon goes from 77 to 50, in the parameters and in
    // the text field.
    PressButton(kIdUndo);
    EXPECT_FLOAT_EQ(Params().horizonFloat, 50.0f);
    EXPECT_EQ(Text(86), "50");

    PressButton(kIdDice);
    EXPECT_STREQ(Params().name, "random settings");
    PressButton(kIdReset);
    // The expected values come from the default look itself, so the test follows a change of
    // defaults.
    ParamBlock defaults{};
    SetDefaultLook(defaults);
    EXPECT_FLOAT_EQ(Params().wavinessFloat, defaults.wavinessFloat);
    EXPECT_FLOAT_EQ(Params().sizeFloat, defaults.sizeFloat);
    EXPECT_STREQ(Params().name, kDefaultSettingsName);
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
}

TEST_F(SecondaryTest, TheHostsColourPickerComesFirstAndCancelKeepsTheColour) {
  for (bool services : {true, false}) {
    SCOPED_TRACE(services ? "host colour services" : "the plug-in's colour dialog");
    RunOptions o = Options(Image(32, 24));
    o.withholdColourServices = !services;
    std::string picker;
    // Start values that fail the checks if the dialog is not answered: 1 differs from the 0 in
    // `before`, and 0 from the expected 51200.
    uint16_t before = 0, afterCancel = 1, afterOk = 0;
    Run(o, [&] {
      before = Params().waterRed;
      for (bool accept : {false, true}) {
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
          auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
          if (!d) return;
          watcher.stop();
          picker = d->objectName().toStdString();
          if (accept) {
            d->setCurrentColor(QColor(200, 10, 20));
            d->accept();
          } else {
            d->reject();
          }
        });
        watcher.start(10);
        PressButton(kIdWaterColour);
        (accept ? afterOk : afterCancel) = Params().waterRed;
      }
    });
    EXPECT_EQ(picker == "nuvra-host-colour", services);
    EXPECT_EQ(afterCancel, before);
    // The picker's 8-bit channel becomes the high byte of the 16-bit colour with a zero low byte:
    // 200 gives 51200, not the 51400 of a full-range scaling.
    EXPECT_EQ(afterOk, 200 << 8);
  }
}

// The built program, as a person runs it.
int RunHost(const std::string& arguments, const std::string& environment, std::string* output) {
  // The shell splits the arguments, so callers quote values with spaces themselves. Error output
  // is merged in, which lets tests search it for messages.
  const testsupport::CommandResult r =
      testsupport::RunShell(environment + " " + NUVRA_TEST_HOST + " " + arguments + " 2>&1");
  *output = r.out;
  return r.exitCode;
}

TEST_F(SecondaryTest, WithoutADisplayTheDialogFailsCleanly) {
  const std::string in = Image(16, 12);
  // The xcb platform needs an X server; with the display variables removed it cannot start.
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb NUVRA_SETTINGS_DIR=" +
                                Path("store");
  std::string out;
  EXPECT_EQ(RunHost("apply " + in + " -o " + Path("a.png") + " --dialog", noDisplay, &out), kExitPlugin) << out;
  EXPECT_NE(out.find("cannot open the dialog: no display"), std::string::npos) << out;
  // A host that always shows the dialog and made no window application of
  // its own: the plug-in cannot open one either and the run ends cancelled.
  EXPECT_EQ(RunHost("apply " + in + " -o " + Path("b.png") + " --host-sig PSP9", noDisplay, &out),
            kExitCancelled) << out;
  EXPECT_FALSE(std::filesystem::exists(Path("a.png")));
  EXPECT_FALSE(std::filesystem::exists(Path("b.png")));
}

TEST_F(SecondaryTest, DialogShotAndDialogAcceptWork) {
  const std::string in = Image(120, 80);
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM NUVRA_SETTINGS_DIR=" + Path("store");
  std::string out;
  // The pictures stay in the build folder for people to look at.
  const std::string bin = std::filesystem::path(NUVRA_TEST_HOST).parent_path().string();
  for (int scale : {1, 2}) {
    const std::string shot = bin + "/../dialog-shot-" + std::to_string(scale) + "x.png";
    // Pictures from an earlier run remain in the folder; without this a stale one could pass the
    // size checks.
    std::filesystem::remove(shot);
    ASSERT_EQ(RunHost("dialog-shot " + in + " -o " + shot + " --set 'horizon float=40' --scale " +
                          std::to_string(scale),
                      env, &out),
              kExitOk)
        << out;
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    // The whole picture grows with the scale: 1006 x 689 at 1, 2012 x 1378 at 2.
    EXPECT_EQ(picture.width(), 1006 * scale);
    EXPECT_EQ(picture.height(), 689 * scale);
  }
  // The same host signature as in the cancelled run of the test above, but the offscreen platform
  // lets the dialog open, so the run finishes and writes its file.
  EXPECT_EQ(RunHost("apply " + in + " -o " + Path("ok.png") + " --host-sig PSP9 --dialog-accept",
                    "QT_QPA_PLATFORM=offscreen NUVRA_SETTINGS_DIR=" + Path("store"), &out),
            kExitOk)
      << out;
  EXPECT_TRUE(std::filesystem::exists(Path("ok.png")));
}

}  // namespace
}  // namespace uitest
