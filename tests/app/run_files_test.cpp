// The files of a run, through the real nuvra program over real files: no
// result lands on a file the run reads or on another result, whichever
// option, action file or descriptor key named it; every destination is
// checked before the render; the results replace their files together and
// only when the run succeeded; a FIFO or device is refused, not waited on.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <map>

#include "app/FilterRun.h"
#include "app/ResultCodes.h"
#include "app_test_support.h"

namespace {

using apptest::MakeImage;

// Tests start from in.png (three planes) and m.png (one plane, same 20 x 14 size, so it can serve
// as its mask). Each test adds its own files, snapshots Entries() and Contents(), calls Run() and
// compares the folder again. The settings live in a second folder outside dir_, so nothing stored
// there shows up in those snapshots.
class RunFiles : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    settings_ = testsupport::MakeScratchFolder("settings");
    // A fatal failure in SetUp keeps googletest from running the test body, so no run starts
    // without a settings folder of its own.
    ASSERT_FALSE(settings_.empty());
    apptest::WriteImageOrFail(Path("in.png"), MakeImage(20, 14, 3, false, 8));
    apptest::WriteImageOrFail(Path("m.png"), MakeImage(20, 14, 1, false, 8));
  }
  void TearDown() override {
    testsupport::RemoveFolder(settings_);
    ScratchFolderTest::TearDown();
  }

  // "@name" is a file of the scratch folder.
  apptest::WatchedResult Run(const std::vector<std::string>& args, int guardSeconds = 60) {
    std::vector<std::string> all = {"apply", "-q"};
    // Only the first character is looked at, so options and absolute paths pass through untouched.
    // "@sub/../in.png" loses just the "@", and a test can pass dir_ + "/./out.png" directly to
    // keep its odd spelling.
    for (const std::string& a : args) all.push_back(a[0] == '@' ? Path(a.substr(1)) : a);
    return apptest::RunHostWatched(all, dir_, settings_, guardSeconds);
  }
  // An action file whose descriptor holds only text items (key, path).
  void WriteAction(const std::string& name, const std::vector<std::pair<std::string, std::string>>& items) {
    // Keys and paths are pasted in without JSON escaping, so they must hold no quote or backslash.
    // One item gives {"event": "NVL2", "descriptor": [{"key": "NvPs", "type": "text", "value":
    // "..."}]}.
    std::string json = R"({"event": "NVL2", "descriptor": [)";
    for (size_t i = 0; i < items.size(); ++i)
      json += std::string(i ? ", " : "") + R"({"key": ")" + items[i].first +
              R"(", "type": "text", "value": ")" + items[i].second + R"("})";
    apptest::WriteText(Path(name), json + "]}");
  }
  // Every regular file of the scratch folder with its bytes.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> c;
    // The check follows symbolic links, so a link to an image is listed with the image's bytes.
    // Folders and FIFOs are skipped, and opening a FIFO here would block the test itself. Tests
    // therefore compare Entries() as well, which covers names this map leaves out.
    for (const std::string& name : Entries())
      if (std::filesystem::is_regular_file(Path(name))) c[name] = apptest::ReadText(Path(name));
    return c;
  }

  std::string settings_;
};

// One command line that must fail: the arguments as Run() takes them, the exit code, and a piece
// of text that the error output must contain. The label only names the case in a failure.
struct RefusalCase {
  const char* what;
  std::vector<std::string> args;
  int exitCode;
  const char* message;
};

TEST_F(RunFiles, AResultOverAFileOfTheRunIsRefusedWhateverNamedIt) {
  WriteAction("psd-in.json", {{"NvPs", Path("in.png")}});
  WriteAction("psd-mask.json", {{"NvPs", Path("m.png")}});
  // This action names itself as the PSD destination, so playing it would replace the file being
  // read.
  WriteAction("psd-self.json", {{"NvPs", Path("psd-self.json")}});
  // out.png does not exist in this test, so the clash with "-o @out.png" cannot be found by
  // comparing existing files. The two spellings have to be reduced to one path.
  WriteAction("psd-out.json", {{"NvPs", dir_ + "/./out.png"}});
  WriteAction("preset.json", {{"NvPr", Path("p.q8r")}});
  WriteAction("page.json", {{"NvHd", Path("in.png")}});
  WriteAction("refresh.json", {{"NvHr", dir_ + "/"}});
  apptest::WriteText(Path("p.q8r"), "a preset");
  std::filesystem::create_symlink(Path("in.png"), Path("link.json"));
  // A hard link has no target to resolve: hard.png and m.png are two equal names of one file. Only
  // the file's identity, not its path, shows that they are the same.
  std::filesystem::create_hard_link(Path("m.png"), Path("hard.png"));
  // The folder has to exist for "sub/../out.png" to resolve on disk, since the system looks up
  // each part of a path.
  std::filesystem::create_directory(Path("sub"));
  // Taken after the last setup step, so the action files, the preset and both links are part of
  // what must stay unchanged.
  const auto before = Contents();
  const std::vector<std::string> entries = Entries();

  // Two kinds of message are expected. A result that hits a file being read names that file in
  // parentheses, as in "(the mask", while two results on one file are named together, as in "the
  // PSD file and the output image".
  const RefusalCase cases[] = {
      {"action's PSD over the input", {"@in.png", "-o", "@out.png", "--replay", "@psd-in.json"},
       kExitUsage, "would replace an input file (the input image"},
      {"action's PSD over the mask", {"@in.png", "-o", "@out.png", "--mask", "@m.png", "--replay", "@psd-mask.json"},
       kExitUsage, "(the mask"},
      {"action's PSD over the action", {"@in.png", "-o", "@out.png", "--replay", "@psd-self.json"},
       kExitUsage, "(the action file played"},
      {"action's PSD over the output", {"@in.png", "-o", "@out.png", "--replay", "@psd-out.json"},
       kExitUsage, "and the output image"},
      {"record as another name of the output", {"@in.png", "-o", "@out.png", "--record", dir_ + "/./out.png"},
       kExitUsage, "the recorded action and the output image"},
      {"psd as another name of the output", {"@in.png", "-o", "@out.png", "--psd", dir_ + "/sub/../out.png"},
       kExitUsage, "the PSD file and the output image"},
      {"psd and record as one new file", {"@in.png", "-o", "@out.png", "--psd", "@a.json", "--record", "@a.json"},
       kExitUsage, "the PSD file and the recorded action"},
      {"record through a link to the input", {"@in.png", "-o", "@out.png", "--record", "@link.json"},
       kExitUsage, "(the input image"},
      {"record over a hard link of the mask", {"@in.png", "-o", "@out.png", "--mask", "@m.png", "--record", "@hard.png"},
       kExitUsage, "(the mask"},
      {"record over the preset", {"@in.png", "-o", "@out.png", "--preset", "@p.q8r", "--record", "@p.q8r"},
       kExitUsage, "(the preset"},
      {"record over the preset an action names", {"@in.png", "-o", "@out.png", "--replay", "@preset.json", "--record", "@p.q8r"},
       kExitUsage, "(the preset (named in"},
      {"psd option over the action played", {"@in.png", "-o", "@out.png", "--replay", "@psd-in.json", "--psd", "@sub/../psd-in.json"},
       kExitUsage, "(the action file played"},
      {"output as another name of the input", {"@in.png", "-o", "@sub/../in.png"}, kExitUsage, "(the input image"},
      {"action's dots page over the input", {"@in.png", "-o", "@out.png", "--replay", "@page.json"},
       kExitUsage, "asks for a web page or a thumbnail refresh (key NvHd)"},
      {"action's thumbnail refresh of a folder", {"@in.png", "-o", "@out.png", "--replay", "@refresh.json"},
       kExitUsage, "(key NvHr)"},
  };
  // The cases share one folder with no reset between them, which works because each must leave it
  // as it was. If one case writes something, the cases after it fail too, so look at the first
  // failure.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const apptest::WatchedResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), entries);
    // Comparing inside EXPECT_TRUE keeps the raw image bytes out of the failure text.
    EXPECT_TRUE(Contents() == before) << "a file of the run changed";
  }
}

TEST_F(RunFiles, EveryDestinationIsCheckedBeforeTheRenderAndNothingIsWritten) {
  // A recognizable old result: if a refused run replaced or emptied it, the comparison of contents
  // would show it.
  apptest::WriteText(Path("out.png"), "the old output");
  std::filesystem::create_directory(Path("folder"));
  // -o naming a folder writes INPUT's name into it: here that name is a
  // folder too.
  std::filesystem::create_directories(Path("existing-dir.png/in.png"));
  ASSERT_EQ(mkfifo(Path("fifo.json").c_str(), 0600), 0);
  WriteAction("psd-nowhere.json", {{"NvPs", Path("none/p.psd")}});
  const auto before = Contents();
  const std::vector<std::string> entries = Entries();

  // These end in kExitOutput, not kExitUsage as for clashing names: the destination itself cannot
  // take a file. "@folder" and "@folder/" expect different messages, since the trailing slash
  // already says that a folder is meant.
  const RefusalCase cases[] = {
      {"record into a folder", {"@in.png", "-o", "@out.png", "--record", "@folder"}, kExitOutput, "replace a folder"},
      {"psd named as a folder", {"@in.png", "-o", "@out.png", "--psd", "@folder/"}, kExitOutput, "names a folder"},
      {"output is a folder, psd asked", {"@in.png", "-o", "@existing-dir.png", "--psd", "@p.psd"}, kExitOutput, "replace a folder"},
      {"psd folder missing", {"@in.png", "-o", "@out.png", "--psd", "@none/p.psd"}, kExitOutput, "cannot write into"},
      {"record folder missing", {"@in.png", "-o", "@out.png", "--record", "@none/r.json"}, kExitOutput, "cannot write into"},
      {"action's PSD folder missing", {"@in.png", "-o", "@out.png", "--replay", "@psd-nowhere.json"}, kExitOutput, "cannot write into"},
      {"record over a FIFO", {"@in.png", "-o", "@out.png", "--record", "@fifo.json"}, kExitOutput, "replace a FIFO"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Opening a FIFO for writing blocks until a reader appears, so the guard is cut from 60 to 20
    // seconds to end a stuck run sooner.
    const apptest::WatchedResult r = Run(c.args, 20);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), entries);
    EXPECT_TRUE(Contents() == before) << "a result was written";
  }
}

TEST_F(RunFiles, AllResultsReplaceTheirOldFilesWholeAndTogether) {
  apptest::WriteText(Path("out.png"), "the old output");
  // Longer than the new PSD on purpose. Writing over it in place without truncating would leave a
  // file of 200000 bytes ending in 0xAB, which the size and last-byte checks below would catch.
  apptest::WriteText(Path("look.psd"), std::string(200000, '\xAB'));
  apptest::WriteText(Path("act.json"), "the old action");
  WriteAction("psd.json", {{"NvPs", Path("named.psd")}});
  // The program inherits this mask, so an ordinary new file gets 0666 with the 027 bits cleared,
  // which is 0640.
  const mode_t previous = umask(027);
  apptest::WatchedResult r = Run({"@in.png", "-o", "@out.png", "--psd", "@look.psd", "--record", "@act.json"});
  // Put back before the first ASSERT, because a failed ASSERT leaves the test and the mask would
  // then apply to later tests in this process.
  umask(previous);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  HostImage out;
  std::string why;
  EXPECT_TRUE(ReadImageFile(Path("out.png"), &out, &why)) << why;
  const std::string psd = apptest::ReadText(Path("look.psd"));
  EXPECT_EQ(psd.substr(0, 4), "8BPS");
  EXPECT_LT(psd.size(), 200000u);
  EXPECT_NE(psd.back(), '\xAB');
  for (const char* name : {"out.png", "look.psd", "act.json"}) {
    struct stat st;
    ASSERT_EQ(stat(Path(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;  // a new file's mode, not the temporary's 0600
  }
  // The exact list proves that no temporary stayed behind. named.psd is absent because psd.json
  // has only been written so far, not played.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"act.json", "in.png", "look.psd", "m.png", "out.png", "psd.json"}));

  // The recorded action plays, and a PSD file an action names is written there.
  r = Run({"@in.png", "-o", "@again.png", "--replay", "@act.json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // again.png exists from the run before, so this also shows that an old output is no reason to
  // refuse.
  r = Run({"@in.png", "-o", "@again.png", "--replay", "@psd.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(apptest::ReadText(Path("named.psd")).substr(0, 4), "8BPS");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"act.json", "again.png", "in.png", "look.psd", "m.png",
                                                 "named.psd", "out.png", "psd.json"}));
}

TEST_F(RunFiles, FifosAndDevicesAreRefusedNotWaitedOn) {
  // Nobody opens the other end, so a plain open for reading would block for good.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  WriteAction("preset-fifo.json", {{"NvPr", Path("fifo")}});
  // /dev/zero fails differently from a FIFO: it opens at once but never reaches an end, so reading
  // the whole file would not finish.
  const RefusalCase cases[] = {
      {"input", {"@fifo", "-o", "@out.png"}, kExitInput, "FIFO"},
      {"mask", {"@in.png", "-o", "@out.png", "--mask", "@fifo"}, kExitInput, "FIFO"},
      {"action file", {"@in.png", "-o", "@out.png", "--replay", "@fifo"}, kExitInput, "FIFO"},
      {"preset", {"@in.png", "-o", "@out.png", "--preset", "@fifo"}, kExitInput, "FIFO"},
      {"preset an action names", {"@in.png", "-o", "@out.png", "--replay", "@preset-fifo.json"}, kExitInput, "FIFO"},
      {"endless device as input", {"/dev/zero", "-o", "@out.png"}, kExitInput, "device"},
      {"device as mask", {"@in.png", "-o", "@out.png", "--mask", "/dev/zero"}, kExitInput, "device"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const apptest::WatchedResult r = Run(c.args, 20);
    // ASSERT ends the test at the first stuck run, so the remaining cases don't each use up their
    // 20 seconds.
    ASSERT_FALSE(r.stopped) << "the run waited on the FIFO";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
  }
}

// In the host library, where the file size limit can make the output image
// fail after the plug-in has written the PSD file.
class RunFilesInProcess : public RunFiles {
 protected:
  void SetUp() override {
    // Must come first, since it creates the folder that settings_ names. The filter runs inside
    // this process here, so the folder is set directly and not handed to a child program.
    RunFiles::SetUp();
    UseSettingsDir(settings_);
  }
};

TEST_F(RunFilesInProcess, AFailureAfterTheRenderCommitsNoResult) {
  // Noise does not compress: the output PNG is about 120 KB, the PSD of
  // 2 x 2 pixels a few KB.
  HostImage noise = MakeImage(200, 200, 3, false, 8);
  uint32_t x = 1;
  // The 32-bit product wraps, which is well defined for unsigned values, and the top byte is kept
  // because the low bits of such a generator repeat quickly. From x = 1 the first value is
  // 1103527590, giving 65. The fixed seed makes the same picture every time.
  for (uint8_t& v : noise.pixels) v = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  apptest::WriteImageOrFail(Path("noise.png"), noise);
  apptest::WriteText(Path("out.png"), "the old output");
  apptest::WriteText(Path("look.psd"), "the old PSD");
  apptest::WriteText(Path("act.json"), "the old action");
  const auto before = Contents();
  const std::vector<std::string> entries = Entries();

  RunOptions o;
  o.pluginPath = NUVRA_TEST_PLUGIN;
  o.inputPath = Path("noise.png");
  o.outputPath = Path("out.png");
  o.psdPath = Path("look.psd");
  o.psdWidth = 2;
  o.psdHeight = 2;
  o.recordPath = Path("act.json");
  RunReport rep;
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Lies between the two sizes, so the PSD fits and the output image does not. Only the soft limit
  // is lowered: the hard one stays, so the old value can be restored without privileges.
  small.rlim_cur = 60000;
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
  // host can report. It has to be in place before the limit is.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = RunFilter(o, &rep);
  // The limit covers every file this process writes, so it is lifted right after the run, and
  // before the signal gets its old handling back.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(code, kExitOutput) << rep.message;
  EXPECT_NE(rep.message.find("out.png"), std::string::npos) << rep.message;
  EXPECT_EQ(Entries(), entries) << "a temporary was left behind";
  EXPECT_TRUE(Contents() == before) << "a result was committed";

  // The same run without the limit puts all three in place.
  ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
  EXPECT_EQ(apptest::ReadText(Path("look.psd")).substr(0, 4), "8BPS");
  EXPECT_NE(apptest::ReadText(Path("act.json")), "the old action");
  // The same names as before the run: all three results existed already and were replaced, with
  // nothing added.
  EXPECT_EQ(Entries(), entries);
}

TEST_F(RunFilesInProcess, AnAbortedRunLeavesEveryOldResultAndNoTemporary) {
  apptest::WriteText(Path("out.png"), "the old output");
  apptest::WriteText(Path("look.psd"), "the old PSD");
  const auto before = Contents();
  const std::vector<std::string> entries = Entries();
  RunOptions o;
  o.pluginPath = NUVRA_TEST_PLUGIN;
  o.inputPath = Path("in.png");
  o.outputPath = Path("out.png");
  o.psdPath = Path("look.psd");
  // Unlike the other two results, act.json does not exist yet, so the comparison of entries also
  // shows that a cancelled run creates no new file.
  o.recordPath = Path("act.json");
  o.abortAfter = 0;
  RunReport rep;
  EXPECT_EQ(RunFilter(o, &rep), kExitCancelled) << rep.message;
  EXPECT_EQ(Entries(), entries);
  EXPECT_TRUE(Contents() == before);
}

}  // namespace
