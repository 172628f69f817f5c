// The page commands of the real dialog: button 40 (the presets page), a
// right click on the memory centre (the page of the memory dots) and a
// Ctrl-click on it (the thumbnail refresh), with the file dialogs answered
// by the test and the desktop's opener replaced by a script that notes
// what it was asked to open.
#include "tests/ui/dialog_test_support.h"

#include <QFileDialog>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ResultCodes.h"
#include "ui/ControlTable.h"

namespace uitest {
namespace {

constexpr int32_t kHorizonEdit = 86;
constexpr int32_t kCentre = 119;
constexpr int32_t kFirstDot = 121;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers the file dialogs in turn: each with its path typed into the name
// field (an empty path cancels); notes each dialog's title and suggested name.
struct FileDialogAnswers {
  std::deque<std::string> paths;
  std::vector<std::string> titles, suggested;
  QTimer timer;
  explicit FileDialogAnswers(std::deque<std::string> answers) : paths(std::move(answers)) {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // A dialog already answered may still be closing.
      if (!d || paths.empty() || !d->isVisible() || d->property("answered").toBool()) return;
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      if (!name) return;
      d->setProperty("answered", true);
      titles.push_back(d->windowTitle().toStdString());
      suggested.push_back(name->text().toStdString());
      const std::string path = paths.front();
      paths.pop_front();
      if (path.empty()) {
        d->reject();
        return;
      }
      name->setText(QString::fromStdString(path));
      QMetaObject::invokeMethod(d, "accept");
    });
    timer.start(10);
  }
};

class DialogPagesTest : public DialogRun {
 protected:
  void SetUp() override {
    DialogRun::SetUp();
    // The desktop's opener: a script that notes its arguments.
    const std::string bin = Path("bin");
    std::filesystem::create_directory(bin);
    opened_ = Path("opened");
    {
      std::ofstream script(bin + "/xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened_ << "'\n";
    }
    chmod((bin + "/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", (bin + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    DialogRun::TearDown();
  }
  // What the opener was asked to open, once it has written its line (the
  // script creates the file before printf fills it).
  std::string Opened() {
    WaitFor([&] {
      const std::string text = ReadAll(opened_);
      return !text.empty() && text.back() == '\n';
    }, 2000);
    return ReadAll(opened_);
  }
  std::string opened_, savedPath_;
};

TEST_F(DialogPagesTest, TheWebButtonPublishesTheFoldersPresetsAndOpensThePage) {
  std::filesystem::create_directory(Path("presets"));
  std::filesystem::create_directory(Path("site"));
  std::vector<std::string> titles, suggested;
  size_t unanswered = 0;
  const int code = Run(Options(Image(64, 48)), [&] {
    {
      FileDialogAnswers save({Path("presets/Lake & Sky.q8r")});
      PressButton(kIdSave);
    }
    std::filesystem::copy_file(Path("presets/Lake & Sky.q8r"), Path("presets/calm.q8r"));
    FileDialogAnswers answers({Path("presets/calm.q8r"), Path("site/presets.html")});
    PressButton(kIdPresetsPage);
    titles = answers.titles;
    suggested = answers.suggested;
    unanswered = answers.paths.size();
  });
  EXPECT_EQ(code, kExitCancelled);
  // The folder first (the presets' open dialog), then the page's save dialog
  // with its title and suggested name.
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[1], "Save an HTML page");
  EXPECT_EQ(suggested[1], "Nuvra presets.html");
  EXPECT_EQ(unanswered, 0u);

  const std::string page = ReadAll(Path("site/presets.html"));
  EXPECT_NE(page.find("<title>Nuvra presets</title>"), std::string::npos);
  EXPECT_NE(page.find("web_images/Lake%20%26%20Sky.jpg"), std::string::npos);
  EXPECT_NE(page.find(">Lake &amp; Sky</font>"), std::string::npos);
  EXPECT_NE(page.find("web_images/calm.jpg"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Path("site/web_images/Lake & Sky.jpg")));
  EXPECT_TRUE(std::filesystem::exists(Path("site/web_images/calm.jpg")));
  EXPECT_EQ(Opened(), Path("site/presets.html") + "\n");
}

TEST_F(DialogPagesTest, ARightClickOnTheCentrePublishesTheFilledDotsAndACtrlClickRewritesThumbnails) {
  std::filesystem::create_directory(Path("site"));
  std::filesystem::create_directory(Path("old"));
  std::vector<std::string> titles;
  const int code = Run(Options(Image(64, 48)), [&] {
    // Dot 1 holds the opening look, dot 4 one stored by a click.
    Click(CentreOf(kFirstDot + 3));
    {
      FileDialogAnswers answers({Path("site/dots.html")});
      Press(CentreOf(kCentre), Qt::NoModifier, Qt::RightButton);
      Release(CentreOf(kCentre), Qt::RightButton);
      titles = answers.titles;
      ASSERT_EQ(answers.suggested.size(), 1u);
      EXPECT_EQ(answers.suggested[0], "Nuvra memory dots.html");
    }
    // A preset of an older kind in a folder: saved, then renamed to ".q9q".
    {
      FileDialogAnswers save({Path("old/river.q8r")});
      PressButton(kIdSave);
    }
    std::filesystem::rename(Path("old/river.q8r"), Path("old/river.q9q"));
    Type(kHorizonEdit, "61");
    ASSERT_TRUE(WaitFor([] { return Params().horizonFloat == 61.0f; }, 3000));
    {
      FileDialogAnswers answers({Path("old/river.q9q")});
      Press(CentreOf(kCentre), Qt::ControlModifier);
      Release(CentreOf(kCentre));
    }
    // The rewrite is done and the dialog's settings are its own again.
    EXPECT_FLOAT_EQ(Params().horizonFloat, 61.0f);
    EXPECT_EQ(Text(kHorizonEdit), "61");
  }, true);
  ASSERT_EQ(code, kExitOk) << report_.message;
  EXPECT_DOUBLE_EQ(Recorded("0019"), 61.0);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], "Save an HTML page");

  const std::string page = ReadAll(Path("site/dots.html"));
  EXPECT_NE(page.find("<title>Nuvra memory dots</title>"), std::string::npos);
  EXPECT_NE(page.find("web_images/dot%201.jpg"), std::string::npos);
  EXPECT_NE(page.find("web_images/dot%204.jpg"), std::string::npos);
  EXPECT_EQ(page.find("dot%202.jpg"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Path("site/web_images/dot 1.jpg")));
  EXPECT_TRUE(std::filesystem::exists(Path("site/web_images/dot 4.jpg")));
  EXPECT_EQ(Opened(), Path("site/dots.html") + "\n");
  // The old preset was rewritten and renamed.
  EXPECT_FALSE(std::filesystem::exists(Path("old/river.q9q")));
  EXPECT_TRUE(std::filesystem::exists(Path("old/river.q5q")));
}

}  // namespace
}  // namespace uitest
