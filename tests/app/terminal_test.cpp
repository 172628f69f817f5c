// What nuvra draws on a terminal, read back through a pseudo-terminal: the
// stages in order on one line redrawn in place and fitted to the width, a
// last line naming the output; nothing with --quiet or off a terminal but
// the errors; and Ctrl-C while a file is read or written leaves neither the
// output nor a temporary.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>

#include <chrono>
#include <csignal>
#include <regex>

#include "app/ResultCodes.h"
#include "app/TerminalStatus.h"
#include "app_test_support.h"

namespace {

using apptest::MakeImage;

// The defaults are what a failed fork leaves behind. An exit code of -1 also stands for death by a
// signal, so stopped tells the guard's own kill from a crash.
struct TerminalRun {
  int exitCode = -1;
  bool stopped = false;  // killed after the guard's limit
  std::string screen;    // every byte nuvra sent to the terminal
};

// Runs nuvra on a new pseudo-terminal `columns` wide (standard input,
// output and error all on it). When `interruptOn` appears on the screen,
// nuvra gets one SIGINT.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& settingsDir,
                          int columns, const std::vector<std::string>& env = {},
                          const std::string& interruptOn = "") {
  // The argument and environment arrays are built before the fork, so the child has nothing to do
  // but exec. execve searches no PATH, so the first element must be a path to the program.
  std::vector<std::string> argStore = {NUVRA_TEST_HOST};
  argStore.insert(argStore.end(), args.begin(), args.end());
  testsupport::CStringArray argv(std::move(argStore));
  std::vector<std::string> set = {"NUVRA_SETTINGS_DIR=" + settingsDir};
  set.insert(set.end(), env.begin(), env.end());
  testsupport::CStringArray envp(testsupport::EnvironmentWith(set, {"NUVRA_TEST_PAUSE", "COLUMNS"}));

  TerminalRun r;
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = 24;
  int master = -1;
  // forkpty gives the child the new terminal as its controlling terminal and as its three standard
  // streams. The size is set here, before the program starts, so its first look at the width
  // already finds it.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    // _exit rather than exit: a child whose exec failed must not flush the test program's buffers
    // or run its exit handlers a second time. The test then sees exit code 127.
    _exit(127);
  }
  if (pid < 0) return r;
  bool interrupted = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // The 50 ms timeout brings the loop round to the time limit even when nuvra prints nothing. A
    // poll that fails is simply tried again.
    const int n = poll(&p, 1, 50);
    if (n > 0) {
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // EIO: the last writer of the terminal is gone
      r.screen.append(buffer, size_t(got));
    }
    // The whole screen so far is searched, not just the latest chunk, so a text split between two
    // reads is still found. It stays on the screen afterwards, hence the flag that keeps the
    // signal to one.
    if (!interruptOn.empty() && !interrupted && r.screen.find(interruptOn) != std::string::npos) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    if (std::chrono::steady_clock::now() > limit) {
      // SIGKILL cannot be caught, so the waitpid below does not hang on a stuck program.
      kill(pid, SIGKILL);
      r.stopped = true;
      break;
    }
  }
  int status = 0;
  // The child is reaped before the master is closed, because closing the master hangs up the
  // terminal and the SIGHUP could end a program that is still exiting, changing its exit code.
  waitpid(pid, &status, 0);
  close(master);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The status lines drawn: the text between carriage returns, up to the
// clearing of the line's end.
std::vector<std::string> StatusLines(const std::string& screen) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = screen.find('\r', at)) != std::string::npos) {
    const size_t end = screen.find("\033[K", at);
    const size_t next = screen.find('\r', at + 1);
    // A carriage return counts only when a clearing code follows before the next one, which leaves
    // out the one in a closing "\r\n". In "\rab\033[K" the return is at 0 and the code at 3,
    // giving the two characters "ab". An empty line, cleared right after the return, is dropped.
    if (end != std::string::npos && (next == std::string::npos || end < next) && end > at + 1)
      lines.push_back(screen.substr(at + 1, end - at - 1));
    ++at;
  }
  return lines;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is C3 A9 and counts as 1.
// Each character is taken as one column, so wide or combining ones would be miscounted.
int Columns(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

class Terminal : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    std::filesystem::create_directory(Path("settings"));
    settings_ = Path("settings");
  }
  std::string settings_;
};

TEST_F(Terminal, StagesComeInOrderOnOneLineAndTheLastLineNamesTheOutput) {
  // At 56 characters the name alone is wider than the 50 columns, so it cannot be shown whole.
  const std::string name = "a-rather-long-name-of-a-photograph-taken-at-the-lake.png";
  apptest::WriteImageOrFail(Path(name), MakeImage(160, 120, 3, false, 16));
  const TerminalRun r = RunOnTerminal({"apply", Path(name), "-o", Path("out.png")}, settings_, 50);
  ASSERT_FALSE(r.stopped);
  ASSERT_EQ(r.exitCode, kExitOk) << r.screen;

  size_t last = 0;
  // The first appearance of each stage is compared, since a stage may be redrawn many times. The
  // two leading spaces are the gap between the parts of a status line and keep a word inside a
  // path from matching.
  for (const char* stage : {"  reading", "  preparing", "  rendering", "  writing"}) {
    const size_t at = r.screen.find(stage);
    ASSERT_NE(at, std::string::npos) << stage << " never shown:\n" << r.screen;
    EXPECT_GT(at, last) << stage << " out of order";
    last = at;
  }
  const std::vector<std::string> lines = StatusLines(r.screen);
  ASSERT_FALSE(lines.empty());
  bool shortened = false;
  for (const std::string& line : lines) {
    // Strictly less: a character in the last column can make the terminal wrap, and a carriage
    // return would then no longer reach the start of the same line.
    EXPECT_LT(Columns(line), 50) << "wider than the terminal: " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    shortened = shortened || line.find("...") != std::string::npos;
  }
  EXPECT_TRUE(shortened) << "the long name was never shortened to fit";
  // The last line: what was written, its size, depth and bytes, the time.
  const size_t cleared = r.screen.rfind("\033[K");
  // Must stop the test when nothing is found: npos + 3 would wrap round to 2 and yield a
  // meaningless tail. The 3 is the length of the clearing code.
  ASSERT_NE(cleared, std::string::npos);
  const std::string tail = r.screen.substr(cleared + 3);
  // rfind from position 0 can match only at the start, so this is a "starts with" test.
  EXPECT_EQ(tail.rfind("wrote " + Path("out.png") + ": 160 x 120 RGB, 16-bit, ", 0), 0u) << tail;
  const std::string bytes = FormatByteSize(int64_t(std::filesystem::file_size(Path("out.png"))));
  EXPECT_TRUE(std::regex_search(tail, std::regex(", " + bytes + ", in [0-9]+\\.[0-9] s\r\n$"))) << tail;
  EXPECT_EQ(tail.find("\r\n"), tail.size() - 2) << "more than one last line: " << tail;
}

TEST_F(Terminal, NothingIsDrawnQuietOrOffATerminalButErrorsAre) {
  apptest::WriteImageOrFail(Path("in.png"), MakeImage(40, 30, 3, false, 8));
  apptest::WriteText(Path("broken.png"), "not an image");

  TerminalRun r = RunOnTerminal({"apply", "--quiet", Path("in.png"), "-o", Path("q.png")}, settings_, 80);
  EXPECT_EQ(r.exitCode, kExitOk) << r.screen;
  EXPECT_EQ(r.screen, "");
  // An empty screen alone could also mean that nothing ran, so the file must be there.
  EXPECT_TRUE(std::filesystem::exists(Path("q.png")));

  r = RunOnTerminal({"apply", "-q", Path("broken.png"), Path("in.png"), "-o", Path("out") + "/"}, settings_,
                    80, {}, "");
  EXPECT_EQ(r.exitCode, kExitOutput) << r.screen;  // the folder does not exist
  // The same command once more, now with its folder: the bad output no longer ends the run, and
  // the exit code comes from the unreadable input instead.
  std::filesystem::create_directory(Path("out"));
  r = RunOnTerminal({"apply", "-q", Path("broken.png"), Path("in.png"), "-o", Path("out") + "/"}, settings_, 80);
  EXPECT_EQ(r.exitCode, kExitInput) << r.screen;
  // The terminal turns each "\n" into "\r\n". The same message read back without a terminal
  // further down ends in a plain "\n".
  EXPECT_EQ(r.screen, "nuvra: " + Path("broken.png") + ": not a PNG, TIFF or JPEG file\r\n");

  // Standard error not a terminal: only the error.
  apptest::HostResult h = apptest::RunHost({"apply", Path("in.png"), "-o", Path("n.png")}, dir_);
  EXPECT_EQ(h.exitCode, kExitOk) << h.err;
  EXPECT_EQ(h.err, "");
  h = apptest::RunHost({"apply", Path("broken.png"), Path("in.png"), "--suffix", "-w"}, dir_);
  EXPECT_EQ(h.exitCode, kExitInput);
  EXPECT_EQ(h.err, "nuvra: " + Path("broken.png") + ": not a PNG, TIFF or JPEG file\n");
  // The broken file comes first, so this shows that the batch carries on after a failure.
  EXPECT_TRUE(std::filesystem::exists(Path("in-w.png")));

  // A batch on a terminal: a line for each file and a total.
  r = RunOnTerminal({"apply", Path("broken.png"), Path("in.png"), "-o", Path("out") + "/"}, settings_, 200);
  EXPECT_EQ(r.exitCode, kExitInput) << r.screen;
  EXPECT_NE(r.screen.find("nuvra: " + Path("broken.png") + ": not a PNG, TIFF or JPEG file\r\n"), std::string::npos);
  // The counter gives the place in the batch, not the number of successes: it reads 2 although the
  // first file failed.
  EXPECT_NE(r.screen.find("[2/2]  wrote " + Path("out/in.png") + ": 40 x 30 RGB, 8-bit, "), std::string::npos)
      << r.screen;
  EXPECT_NE(r.screen.find("2 files in "), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find(": 1 written, 1 failed\r\n"), std::string::npos) << r.screen;
}

TEST_F(Terminal, CtrlCWhileAFileIsReadOrWrittenLeavesNoOutputAndNoTemporary) {
  apptest::WriteImageOrFail(Path("in.png"), MakeImage(64, 48, 3, true, 16));
  apptest::WriteImageOrFail(Path("in.tif"), MakeImage(64, 48, 1, false, 32));
  std::filesystem::create_directory(Path("out"));
  // Taken once, after the inputs and the folder exist. Each case must leave the folder exactly so,
  // which is also what the next case starts from.
  const std::vector<std::string> before = Entries();
  struct Case {
    const char* stage;
    std::vector<std::string> args;
    bool batch = false;
  };
  const Case cases[] = {
      {"reading", {"apply", Path("in.png"), "-o", Path("out.png")}},
      {"writing", {"apply", Path("in.png"), "-o", Path("out.png")}},
      {"writing", {"apply", Path("in.tif"), "-o", Path("out.tif")}},
      {"reading", {"apply", "--quiet", Path("in.tif"), "-o", Path("out.tif")}},
      // In a batch the file under way writes nothing and the rest do not run.
      {"writing", {"apply", Path("in.png"), Path("in.tif"), "-o", Path("out") + "/"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + " " + c.args.back());
    const std::string pause = std::string("paused while ") + c.stage;
    const TerminalRun r =
        RunOnTerminal(c.args, settings_, 100, {std::string("NUVRA_TEST_PAUSE=") + c.stage}, pause);
    ASSERT_FALSE(r.stopped) << r.screen;
    // Shows that the signal was sent during the stage meant, since RunOnTerminal sends it only on
    // seeing this text.
    EXPECT_NE(r.screen.find(pause), std::string::npos) << r.screen;
    EXPECT_EQ(r.exitCode, kExitCancelled) << r.screen;
    const bool batch = c.batch;
    EXPECT_NE(r.screen.find("nuvra: " + (batch ? Path("in.png") + ": " : "") + "interrupted\r\n"),
              std::string::npos)
        << r.screen;
    EXPECT_EQ(Entries(), before) << "an output or a temporary was left";
    EXPECT_TRUE(std::filesystem::is_empty(Path("out")));
    if (batch) {
      // Two files: the one under way counts as failed, the other never starts.
      EXPECT_NE(r.screen.find("0 written, 1 failed, 1 not run"), std::string::npos) << r.screen;
    }
  }
}

// The readers and writers tell their rows as they go and stop when told
// to: PNG (interlaced too), TIFF in strips and in tiles.
TEST_F(Terminal, ReadersAndWritersReportTheirRowsAndStopWhenTold) {
  const HostImage image = MakeImage(40, 90, 3, true, 16);
  apptest::WriteImageOrFail(Path("in.png"), image);
  apptest::WriteImageOrFail(Path("in.tif"), image);
  const std::string magick = "convert " + apptest::Quote(Path("in.png"));
  ASSERT_EQ(std::system((magick + " -interlace PNG " + apptest::Quote(Path("interlaced.png"))).c_str()), 0);
  // 40 x 90 pixels in 16 x 16 tiles make 3 tiles across and 6 down, so the tiles at the right and
  // bottom edges are only partly filled.
  ASSERT_EQ(std::system((magick + " -define tiff:tile-geometry=16x16 " + apptest::Quote(Path("tiled.tif"))).c_str()), 0);
  for (const char* name : {"in.png", "interlaced.png", "in.tif", "tiled.tif"}) {
    SCOPED_TRACE(name);
    // Starting at -1 lets a reader's first report be 0 rows; the writers below start from 0, so
    // theirs must show progress at once.
    int64_t calls = 0, lastDone = -1, lastTotal = 0;
    bool ordered = true;
    auto count = [&](int64_t done, int64_t total) {
      ++calls;
      ordered = ordered && done > lastDone && done <= total;
      lastDone = done;
      lastTotal = total;
      return true;
    };
    HostImage read;
    std::string why;
    ASSERT_TRUE(ReadImageFileWatched(Path(name), &read, &why, count)) << why;
    EXPECT_GT(calls, 4);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(lastDone, lastTotal) << "the last report is the whole image";
    // The callback answers true at 2 and 1 and false at 0, so the third report is the stop. A
    // fourth call would take the count to -1.
    int64_t left = 3;
    EXPECT_FALSE(ReadImageFileWatched(Path(name), &read, &why, [&](int64_t, int64_t) { return --left > 0; }));
    EXPECT_EQ(why, "interrupted");
    EXPECT_EQ(left, 0) << "the reader went on after it was told to stop";
  }
  // The writers deflate in strips on every core and report each strip as it is written, in
  // order: an image of several strips (each format's strip is a few hundred KiB).
  const HostImage large = MakeImage(1000, 600, 3, true, 16);
  for (const char* name : {"out.png", "out.tif"}) {
    SCOPED_TRACE(name);
    int64_t calls = 0, lastDone = 0, lastTotal = 0;
    bool ordered = true;
    std::string why;
    ASSERT_TRUE(WriteImageFileWatched(Path(name), FormatFromExtension(name), large, &why,
                                      [&](int64_t done, int64_t total) {
                                        ++calls;
                                        ordered = ordered && done > lastDone && done <= total;
                                        lastDone = done;
                                        lastTotal = total;
                                        return true;
                                      }))
        << why;
    EXPECT_GT(calls, 3);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(lastDone, lastTotal) << "the last report is the whole image";
    int64_t left = 3;
    EXPECT_FALSE(WriteImageFileWatched(Path(name), FormatFromExtension(name), large, &why,
                                       [&](int64_t, int64_t) { return --left > 0; }));
    EXPECT_EQ(left, 0);
    EXPECT_NE(why.find("interrupted"), std::string::npos) << why;
  }
}

TEST(StatusLine, FitsTheWidthDroppingTheBarThenTheEstimateThenShorteningTheName) {
  StatusLineParts p;
  p.counter = "[2/3]";
  p.file = "photos/2026/lake-at-dawn.png";
  p.stage = "rendering";
  // 0.42 of the bar's 20 cells is 8.4, drawn as 8.
  p.fraction = 0.42;
  p.elapsed = 75;
  p.remaining = 3725;
  EXPECT_EQ(FormatStatusLine(p, 120),
            "[2/3]  photos/2026/lake-at-dawn.png  rendering  42%  [########............]  1:15, about 1:02:05 left");
  // With the bar the line takes 101 columns, without it 77, and without the estimate 57. At 45 the
  // other parts need 29, leaving 15 for the name within the limit of 44; at 30 none is left and
  // the name goes.
  EXPECT_EQ(FormatStatusLine(p, 80), "[2/3]  photos/2026/lake-at-dawn.png  rendering  42%  1:15, about 1:02:05 left");
  EXPECT_EQ(FormatStatusLine(p, 60), "[2/3]  photos/2026/lake-at-dawn.png  rendering  42%  1:15");
  EXPECT_EQ(FormatStatusLine(p, 45), "[2/3]  phot...dawn.png  rendering  42%  1:15");
  EXPECT_EQ(FormatStatusLine(p, 30), "[2/3]  rendering  42%  1:15");
  // The line stays below the width; at width 1 a single column is still allowed.
  for (int columns = 1; columns < 130; ++columns)
    EXPECT_LT(Columns(FormatStatusLine(p, columns)), std::max(columns, 2)) << columns;
  // Negative numbers mean unknown: the percentage, bar and estimate vanish, and an empty counter
  // takes its gap with it.
  p.fraction = -1;
  p.remaining = -1;
  p.counter.clear();
  EXPECT_EQ(FormatStatusLine(p, 80), "photos/2026/lake-at-dawn.png  rendering  1:15");
  EXPECT_EQ(FormatByteSize(999), "999 bytes");
  // Units are decimal: 61.2 is in millions of bytes, where units of 1024 x 1024 would give 58.4.
  EXPECT_EQ(FormatByteSize(61234567), "61.2 MB");
  EXPECT_EQ(FormatDuration(4.25), "4.2 s");
  EXPECT_EQ(FormatDuration(125), "2:05");
}

}  // namespace
