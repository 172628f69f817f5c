// The dialog's page commands through their hooks: the file dialogs asked in
// order with the remembered folders, cancelling at each step writing
// nothing, the wait cursor and the browser, the refresh's busy flag, and
// the desktop's opener started without a shell.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "settings/DotMap.h"
#include "settings/SettingsStores.h"
#include "ui/PublishPages.h"
#include "ui/pages_test_support.h"

namespace {

using pagetest::CellSequence;
using pagetest::ReadText;

// What the fake dialog was asked and answers.
struct FakeDialog {
  std::string presetFile;  // the file the open dialog "chooses" (empty: cancel)
  std::string pagePath;    // the file the save dialog "chooses" (empty: cancel)
  bool dialogOpen = false;
  std::vector<std::string> calls;
  // Depth is the number of cursor "on" calls minus the "off" calls: 0 at the end means they
  // balanced, and a maximum of 1 means they were never nested.
  int waitDepth = 0, waitMax = 0;
  std::string opened;
  // Here suggested is what the path buffer held when the save dialog was asked; the separate
  // argument for the suggested name goes into calls.
  std::string suggested, startFolder, title;
  bool busyDuringThumbnail = false;

  // The lambdas capture nothing and reach the fake through context, so this object must stay in
  // place as long as the hooks are used. Assigning a fresh FakeDialog to the same variable keeps
  // the address valid.
  PageHooks Hooks() {
    PageHooks h;
    h.context = this;
    h.choosePresetFile = [](void* c, const char*, char* path, const char* folder) -> int32_t {
      FakeDialog& d = *static_cast<FakeDialog*>(c);
      d.calls.push_back(std::string("open:") + folder);
      if (d.presetFile.empty()) return 0;
      // The copy is cut to 260 bytes with its terminator, so the caller's buffer has to be at
      // least that large.
      std::snprintf(path, 260, "%s", d.presetFile.c_str());
      return 1;
    };
    h.choosePagePath = [](void* c, const char* title, const char* suggested, char* path,
                          char* folder) -> int32_t {
      FakeDialog& d = *static_cast<FakeDialog*>(c);
      d.calls.push_back(std::string("save:") + suggested);
      d.title = title;
      // The buffer is read before the answer overwrites it, as it arrives with the suggested name
      // already filled in.
      d.suggested = path;
      d.startFolder = folder;
      if (d.pagePath.empty()) return 0;
      std::snprintf(path, 260, "%s", d.pagePath.c_str());
      return 1;
    };
    h.fileDialogOpen = [](void* c) { return static_cast<FakeDialog*>(c)->dialogOpen; };
    h.setWaitCursor = [](void* c, bool on) {
      FakeDialog& d = *static_cast<FakeDialog*>(c);
      d.waitDepth += on ? 1 : -1;
      d.waitMax = std::max(d.waitMax, d.waitDepth);
    };
    h.repaint = [](void* c) { static_cast<FakeDialog*>(c)->calls.push_back("repaint"); };
    h.openPage = [](void* c, const char* page) { static_cast<FakeDialog*>(c)->opened = page; };
    h.settingsLoaded = [](void* c) { static_cast<FakeDialog*>(c)->calls.push_back("loaded"); };
    // The busy flag is sampled here because it is down again once the command returns. The render
    // itself is the real one, so its result decides whether the refresh succeeds.
    h.makeThumbnail = [](void* c) {
      FakeDialog& d = *static_cast<FakeDialog*>(c);
      d.busyDuringThumbnail = ExportBusy();
      d.calls.push_back("thumbnail");
      return RenderThumbnailOffline(nullptr);
    };
    return h;
  }
};

class PageDialog : public pagetest::PageFixture {};

// The report hook that fills this ignores its context, which still points at the FakeDialog; the
// list outlives a test, so it is cleared before use.
std::vector<std::string> gMessages;

}  // namespace

TEST_F(PageDialog, PresetsPageAsksForTheFolderThenThePageAndOpensIt) {
  MakeFolder("p");
  MakePreset(Path("p/one.q8r"));
  MakePreset(Path("p/two.q8r"));
  FakeDialog d;
  d.presetFile = Path("p/two.q8r");
  d.pagePath = Path("out.html");
  // The save dialog is expected to start in this folder, which startFolder checks below.
  std::snprintf(state_.params->psdPath, 260, "%s/", dir_.c_str());
  const PageReport r = PublishPresetsPage(d.Hooks());
  EXPECT_EQ(r.result, kPageDone);
  // Nothing follows "open:" because no source folder has been remembered yet.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"open:", "save:Nuvra presets.html"}));
  EXPECT_EQ(d.suggested, "Nuvra presets.html");
  EXPECT_EQ(d.title, "Save an HTML page");
  EXPECT_EQ(d.startFolder, dir_ + "/");
  EXPECT_EQ(std::string(state_.params->sourceFolder), Path("p") + "/");
  EXPECT_EQ(d.opened, Path("out.html"));
  EXPECT_EQ(d.waitMax, 1);
  EXPECT_EQ(d.waitDepth, 0);
  EXPECT_EQ(CellSequence(ReadText(Path("out.html"))), "IIPPPSSSSS");

  // The second time the open dialog starts in the remembered folder; a
  // cancelled save dialog writes nothing and opens nothing.
  d = FakeDialog{};
  d.presetFile = Path("p/one.q8r");
  const PageReport cancelled = PublishPresetsPage(d.Hooks());
  EXPECT_EQ(cancelled.result, kPageCancelled);
  EXPECT_EQ(d.calls.front(), "open:" + Path("p") + "/");
  EXPECT_EQ(d.opened, "");
  // Cancelling the folder ends it before the save dialog; so does another
  // file dialog being open.
  d = FakeDialog{};
  // A page path is ready, so the single recorded call proves that the save dialog was not reached.
  d.pagePath = Path("never.html");
  EXPECT_EQ(PublishPresetsPage(d.Hooks()).result, kPageCancelled);
  EXPECT_EQ(d.calls.size(), 1u);
  d = FakeDialog{};
  d.presetFile = Path("p/one.q8r");
  d.pagePath = Path("never.html");
  // Both answers are filled in, which leaves the open dialog as the one reason for the cancel.
  d.dialogOpen = true;
  EXPECT_EQ(PublishPresetsPage(d.Hooks()).result, kPageCancelled);
  EXPECT_FALSE(std::filesystem::exists(Path("never.html")));
}

TEST_F(PageDialog, DotsPageAnswers199WhenCancelledOrADialogIsOpen) {
  // The slot file has to exist first, because the last run below renders dot 0 from it.
  ASSERT_EQ(StoreSlot(state_.globals.get(), 0), 0);
  FakeDialog d;
  PageHooks hooks = d.Hooks();
  // Dots count from 0 here but from 1 in file names, so n == 0 gives "dot 1.jpg".
  hooks.dotHoldsSettings = [](void*, int32_t n) { return n == 0; };
  EXPECT_EQ(PublishDotsPage(hooks).result, kPageCancelled);
  EXPECT_EQ(d.calls, std::vector<std::string>{"save:Nuvra memory dots.html"});
  d.pagePath = Path("dots.html");
  d.dialogOpen = true;
  EXPECT_EQ(PublishDotsPage(hooks).result, kPageCancelled);
  EXPECT_FALSE(std::filesystem::exists(Path("dots.html")));
  d.dialogOpen = false;
  // A page that cannot be opened is not shown in the browser.
  MakeFolder("linked");
  // Here web_images is a link to another folder, and the command must end as unopened instead of
  // writing through it.
  ASSERT_EQ(symlink(dir_.c_str(), Path("linked/web_images").c_str()), 0);
  d.pagePath = Path("linked/dots.html");
  EXPECT_EQ(PublishDotsPage(hooks).result, kPageUnopened);
  EXPECT_EQ(d.opened, "");
  d.pagePath = Path("dots.html");
  const PageReport r = PublishDotsPage(hooks);
  EXPECT_EQ(r.result, kPageDone);
  EXPECT_EQ(r.cells, 1);
  EXPECT_EQ(d.opened, Path("dots.html"));
  // The fake is not reset in this test, so the balance also covers the run that ended as unopened.
  EXPECT_EQ(d.waitDepth, 0);
  EXPECT_EQ(d.waitMax, 1);
  EXPECT_TRUE(std::filesystem::exists(Path("web_images/dot 1.jpg")));
}

TEST_F(PageDialog, RefreshRunsUnderTheBusyFlagAndBringsTheSettingsBack) {
  MakeFolder("f");
  MakePreset(Path("f/x.q9q"), 1, 0, 0);
  // A marker value: the refresh loads the preset's settings over the current ones, and 777 must be
  // back afterwards.
  state_.params->waterBlue = 777;
  FakeDialog d;
  d.presetFile = Path("f/x.q9q");
  EXPECT_FALSE(ExportBusy());
  const PageReport r = RefreshPresetThumbnails(d.Hooks());
  EXPECT_EQ(r.result, kPageDone);
  EXPECT_EQ(r.imagesWritten, 1);
  EXPECT_TRUE(d.busyDuringThumbnail);
  EXPECT_FALSE(ExportBusy());
  // The order matters: the preset's settings are announced as loaded before the thumbnail is made
  // from them.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"open:", "repaint", "loaded", "thumbnail"}));
  EXPECT_TRUE(std::filesystem::exists(Path("f/x.q5q")));
  EXPECT_EQ(state_.params->waterBlue, 777);
  // A thumbnail that cannot be made leaves the file as it was, unrenamed,
  // with a message.
  MakePreset(Path("f/y.q9q"), 0, 1, 0);
  const std::string y = ReadText(Path("f/y.q9q"));
  d = FakeDialog{};
  d.presetFile = Path("f/y.q9q");
  PageHooks failing = d.Hooks();
  failing.makeThumbnail = [](void*) { return false; };
  failing.report = [](void*, const char* m) { gMessages.push_back(m); };
  gMessages.clear();
  const PageReport refused = RefreshPresetThumbnails(failing);
  EXPECT_EQ(refused.result, kPageRenderFailed);
  // Comparing inside EXPECT_TRUE keeps the file's binary content out of a failure message.
  EXPECT_TRUE(ReadText(Path("f/y.q9q")) == y);
  EXPECT_FALSE(std::filesystem::exists(Path("f/y.q5q")));
  ASSERT_EQ(gMessages.size(), 2u);  // y.q9q, and x.q5q rewritten earlier
  for (const std::string& m : gMessages)
    EXPECT_NE(m.find("the thumbnail could not be rendered; the file was left as it was"),
              std::string::npos);
  // The exact listing also shows that no temporary file stays behind.
  EXPECT_EQ(pagetest::Tree(Path("f")), (std::vector<std::string>{"x.q5q", "y.q9q"}));

  // Cancelled: nothing is rewritten.
  d = FakeDialog{};
  EXPECT_EQ(RefreshPresetThumbnails(d.Hooks()).result, kPageCancelled);
  EXPECT_EQ(d.calls.size(), 1u);
}

TEST(PageBrowser, TheDesktopOpenerGetsThePathAsOneArgumentWithoutAShell) {
  // The process id keeps test runs at the same time out of each other's folder.
  const std::string dir = testing::TempDir() + "nuvra-opener-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string log = dir + "/args";
  {
    std::ofstream script(dir + "/xdg-open");
    // Each argument gets its own line, so a path split at its spaces would show up as several
    // lines.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log << "'\n";
  }
  chmod((dir + "/xdg-open").c_str(), 0755);
  // A shell would split this name at the semicolon, run touch and leave a file named "pwned",
  // which is looked for below.
  const std::string page = dir + "/a page; touch pwned $(id).html";
  std::ofstream(page) << "x";
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  // The folder goes in front so that the script is found before an installed xdg-open.
  setenv("PATH", (dir + ":" + saved).c_str(), 1);
  const bool started = OpenInDesktopBrowser(page.c_str());
  // PATH is restored before the assertion, since a failing ASSERT leaves the test at once.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(started);
  // The opener may still be running when the call returns, so its log is awaited for up to 200 x
  // 10 ms = 2 s.
  for (int i = 0; i < 200 && !std::filesystem::exists(log); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell creates the log before the loop prints into it, so a file that exists may still be
  // empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadText(log), page + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
  EXPECT_FALSE(OpenInDesktopBrowser((dir + "/missing.html").c_str()));
  std::filesystem::remove_all(dir);
}
