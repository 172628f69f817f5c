// An abort at any point of a run: the host's abort callback answering true
// after a chosen number of polls (in-process, through the host library), and
// Ctrl-C sent to a real nuvra process at a random time. Either way the run
// exits as cancelled, writes nothing (no output, no temporary file) and
// leaves no worker thread behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "app/FilterRun.h"
#include "app/ResultCodes.h"
#include "app_test_support.h"

namespace {

using testsupport::ThreadCount;

// Whether the process has set its own SIGINT handler yet (before that a
// signal would end it the default way, as it would any program).
bool CatchesInterrupt(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  return false;
}

class AbortTest : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    UseSettingsDir(Path("store"));
    std::filesystem::create_directory(Path("store"));
    // Large enough for many tile jobs and abort polls.
    apptest::WriteImageOrFail(Path("in.png"), apptest::MakeImage(400, 280, 3, true, 8));
  }
  RunOptions Options(const std::string& style) {
    RunOptions o;
    o.pluginPath = NUVRA_TEST_PLUGIN;
    o.inputPath = Path("in.png");
    o.outputPath = Path("out.png");
    o.recordPath = Path("out.json");
    o.settings = {"water style=" + style};
    return o;
  }
};

TEST_F(AbortTest, AnAbortAtAnyPollLeavesNoOutputAndNoThread) {
  for (const char* style : {"2", "1"}) {
    SCOPED_TRACE(std::string("style ") + style);
    RunOptions o = Options(style);
    RunReport full;
    ASSERT_EQ(RunFilter(o, &full), kExitOk) << full.message;
    const int32_t polls = full.counters.abortCalls;
    ASSERT_GT(polls, 4);
    std::filesystem::remove(Path("out.png"));
    std::filesystem::remove(Path("out.json"));
    const std::vector<std::string> before = Entries();
    const int32_t threads = ThreadCount();
    // A render also polls every 100 ms while it waits for tiles, so a run under load polls more
    // often than another: the aborts are drawn from the first half, which every run reaches.
    std::mt19937 draw(polls);
    for (int32_t after : {0, polls / 4, polls / 2, int32_t(draw() % uint32_t(polls / 2))}) {
      SCOPED_TRACE(after);
      o.abortAfter = after;
      RunReport report;
      EXPECT_EQ(RunFilter(o, &report), kExitCancelled) << report.message;
      EXPECT_FALSE(report.outputWritten);
      EXPECT_EQ(Entries(), before);  // no output, no action, no temporary file
      EXPECT_EQ(ThreadCount(), threads);
    }
  }
}

TEST_F(AbortTest, CtrlCAtARandomTimeExitsCancelledAndWritesNothing) {
  // A picture whose render lasts well beyond the signal (the run ends at it).
  apptest::WriteImageOrFail(Path("large.png"), apptest::MakeImage(1600, 1200, 3, false, 8));
  const std::vector<std::string> before = Entries();
  std::mt19937 draw(7);
  int cancelled = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDERR_FILENO);
      execl(NUVRA_TEST_HOST, "nuvra", "apply", "-q", Path("large.png").c_str(), "-o",
            Path("out.png").c_str(), "--record", Path("out.json").c_str(), "--set",
            "water style=2", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int wait = 0; wait < 5000 && !CatchesInterrupt(pid); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reading the picture and loading the plug-in take a few milliseconds; the render far longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(draw() % 150));
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) == kExitOk) {  // finished before the signal came
      std::filesystem::remove(Path("out.png"));
      std::filesystem::remove(Path("out.json"));
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), kExitCancelled);
    EXPECT_EQ(Entries(), before);
    ++cancelled;
  }
  EXPECT_GT(cancelled, 0);
}

}  // namespace
