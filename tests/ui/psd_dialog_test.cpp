// The PSD button of the real dialog: the size dialog's proportion rules and
// clamps, cancelling at each step, and the progress window while a real file
// is written. The nested modal windows are worked from a timer, as a person
// would work them.
#include "tests/ui/dialog_test_support.h"

#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/ResultCodes.h"
#include "ui/ControlTable.h"

namespace uitest {
namespace {

constexpr char kSizeDialog[] = "CHOOSEPSDWITHSIZE";
constexpr char kProgress[] = "MONDO_PROGRESS";
constexpr int32_t kWidth = 3, kHeight = 4, kSameSize = 10, kSameProportions = 11, kCustom = 12;

template <typename W>
W* ControlOf(QWidget* window, int32_t id) {
  return window ? window->findChild<W*>(QStringLiteral("id%1").arg(id)) : nullptr;
}

QString FieldText(QWidget* window, int32_t id) {
  auto* e = ControlOf<QLineEdit>(window, id);
  return e ? e->text() : QString("?");
}

// Types into a field of the window with the keyboard focus in it.
void TypeInto(QWidget* window, int32_t id, const QString& text) {
  auto* e = ControlOf<QLineEdit>(window, id);
  ASSERT_NE(e, nullptr) << id;
  QApplication::setActiveWindow(window);
  e->setFocus();
  e->selectAll();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(e, &press);
  }
}

void ClickRadio(QWidget* window, int32_t id) {
  auto* b = ControlOf<QRadioButton>(window, id);
  ASSERT_NE(b, nullptr) << id;
  b->click();
}

bool Checked(QWidget* window, int32_t id) {
  auto* b = ControlOf<QRadioButton>(window, id);
  return b && b->isChecked();
}

void Press(QWidget* window, int32_t id) {
  auto* b = ControlOf<QAbstractButton>(window, id);
  ASSERT_NE(b, nullptr) << id;
  b->click();
}

// Works the windows of one press of the PSD button from a timer: `size`
// with the size dialog, then the save dialog answered with `path` (empty:
// cancelled); notes the progress window's percentages as they are painted.
struct PsdFlow : QObject {
  std::function<void(QWidget*)> size;
  std::string path;
  bool sawSize = false, sawSave = false, sawProgress = false;
  QStringList percentages;
  QTimer timer;

  PsdFlow() {
    QObject::connect(&timer, &QTimer::timeout, [this] { Step(); });
    timer.start(10);
  }
  void Step() {
    if (QWidget* s = OpenWindow(kSizeDialog); s && !sawSize) {
      sawSize = true;
      size(s);
      return;
    }
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        d && d->isVisible() && !sawSave) {
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      if (!name) return;
      sawSave = true;
      if (path.empty()) {
        d->reject();
        return;
      }
      name->setText(QString::fromStdString(path));
      QMetaObject::invokeMethod(d, "accept");
      return;
    }
    if (QWidget* p = OpenWindow(kProgress); p && !sawProgress) {
      sawProgress = true;
      if (auto* label = ControlOf<QLabel>(p, 2)) {
        percentages << label->text();
        label->installEventFilter(this);
      }
    }
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      const QString text = static_cast<QLabel*>(watched)->text();
      if (percentages.isEmpty() || percentages.back() != text) percentages << text;
    }
    return false;
  }
};

using PsdDialogTest = DialogRun;

TEST_F(PsdDialogTest, TheSizeDialogKeepsProportionsAndClampsTheCustomSize) {
  std::unique_ptr<PsdFlow> made;
  QString followedHeight, followedWidth, sameSizeWidth;
  bool typingLeftSameSize = false;
  auto sizeSteps = [&](QWidget* s) {
    // Opening with "same size": the input's size.
    EXPECT_TRUE(Checked(s, kSameSize));
    sameSizeWidth = FieldText(s, kWidth);
    EXPECT_EQ(FieldText(s, kHeight), "500");
    // Same proportions: a typed width sets the height, a typed height the width.
    ClickRadio(s, kSameProportions);
    TypeInto(s, kWidth, "300");
    followedHeight = FieldText(s, kHeight);
    TypeInto(s, kHeight, "400");
    followedWidth = FieldText(s, kWidth);
    // Typing while "same size" is chosen makes it a custom size.
    ClickRadio(s, kSameSize);
    EXPECT_EQ(FieldText(s, kWidth), "1000");
    TypeInto(s, kWidth, "1");
    typingLeftSameSize = Checked(s, kCustom) && !Checked(s, kSameSize);
    TypeInto(s, kHeight, "40000");
    EXPECT_EQ(FieldText(s, kWidth), "1");  // no proportions here
    Press(s, 1);
  };
  const int code = Run(Options(Image(1000, 500)), [&] {
    // (The timer needs the host's application object, made by the run.)
    made = std::make_unique<PsdFlow>();
    made->size = sizeSteps;
    made->path = "";  // the save dialog is cancelled
    PressButton(kIdPsd);
    EXPECT_EQ(Params().psdWidth, 2);
    EXPECT_EQ(Params().psdHeight, 30000);
    EXPECT_EQ(Params().psdSizeChoice, 3);
    EXPECT_EQ(Params().outputSizeMode, 6);
  });
  EXPECT_EQ(code, kExitCancelled);
  ASSERT_TRUE(made);
  const PsdFlow& flow = *made;
  EXPECT_TRUE(flow.sawSize);
  EXPECT_TRUE(flow.sawSave);
  EXPECT_FALSE(flow.sawProgress);
  EXPECT_EQ(sameSizeWidth, "1000");
  EXPECT_EQ(followedHeight, "150");
  EXPECT_EQ(followedWidth, "800");
  EXPECT_TRUE(typingLeftSameSize);
}

TEST_F(PsdDialogTest, CancellingTheSizeOrTheFileDialogWritesNothing) {
  const int code = Run(Options(Image(64, 48)), [&] {
    const int32_t width = Params().psdWidth;
    {
      PsdFlow flow;
      flow.size = [](QWidget* s) {
        TypeInto(s, kWidth, "77");
        Press(s, 2);
      };
      PressButton(kIdPsd);
      EXPECT_TRUE(flow.sawSize);
      EXPECT_FALSE(flow.sawSave);  // no file dialog after a cancelled size
      EXPECT_EQ(Params().psdWidth, width);
      EXPECT_NE(Params().outputSizeMode, 6);
    }
    {
      PsdFlow flow;
      flow.size = [](QWidget* s) { Press(s, 1); };
      flow.path = "";
      PressButton(kIdPsd);
      EXPECT_TRUE(flow.sawSave);
      EXPECT_FALSE(flow.sawProgress);
    }
    EXPECT_NE(Main(), nullptr);
  });
  EXPECT_EQ(code, kExitCancelled);
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(entry.path().extension(), ".psd") << entry.path();
}

TEST_F(PsdDialogTest, TheProgressWindowCountsUpWhileARealFileIsWritten) {
  std::unique_ptr<PsdFlow> made;
  // Progress is reported at most once a second: a document large enough to
  // take a few seconds shows the render's percentages on any machine (at
  // 2400 x 1600 a fast one finished within the first second, after "0%").
  auto sizeSteps = [](QWidget* s) {
    ClickRadio(s, kCustom);
    TypeInto(s, kWidth, "4800");
    TypeInto(s, kHeight, "3200");
    Press(s, 1);
  };
  const int code = Run(Options(Image(300, 200)), [&] {
    made = std::make_unique<PsdFlow>();
    made->size = sizeSteps;
    made->path = Path("water.psd");
    PressButton(kIdPsd);
    EXPECT_EQ(OpenWindow(kProgress), nullptr);  // closed after writing
    EXPECT_NE(Main(), nullptr);
  });
  EXPECT_EQ(code, kExitCancelled);
  ASSERT_TRUE(made);
  const PsdFlow& flow = *made;
  ASSERT_TRUE(flow.sawProgress);
  // "0%" first, then the render's percentages, never going back.
  ASSERT_GE(flow.percentages.size(), 2) << flow.percentages.join(" ").toStdString();
  EXPECT_EQ(flow.percentages.front(), "0%");
  int last = -1;
  for (const QString& p : flow.percentages) {
    ASSERT_TRUE(p.endsWith('%')) << p.toStdString();
    const int value = p.chopped(1).toInt();
    EXPECT_GE(value, last);
    EXPECT_LE(value, 100);
    last = value;
  }
  // The document has the chosen size.
  std::ifstream in(Path("water.psd"), std::ios::binary);
  unsigned char header[26] = {};
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "8BPS");
  auto word = [&](int at) {
    return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 |
           header[at + 3];
  };
  EXPECT_EQ(word(14), 3200u);  // height
  EXPECT_EQ(word(18), 4800u);  // width
}

}  // namespace
}  // namespace uitest
