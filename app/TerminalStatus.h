// What a run shows on the terminal: one status line, redrawn in place, with
// the file, the stage (reading, preparing, rendering, writing), the stage's
// share done, the time so far and, once it means something, the time the
// stage still needs; then one line per file written and, for a batch, a
// total. Nothing of this is drawn when the status is not enabled (--quiet,
// or standard error is not a terminal); errors are always printed.
//
// Everything runs on the run's own thread: the host's callbacks and the
// image readers and writers report here between their rows and tiles, and
// the line is redrawn at most ten times a second.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>

#include "app/HostImage.h"

enum class RunStage { reading, preparing, rendering, writing };

// "reading", "preparing", "rendering", "writing".
const char* RunStageName(RunStage stage);

// ---------------------------------------------------------------------------
// The status line itself, as text

struct StatusLineParts {
  std::string counter;  // "[2/3]" in a batch, else empty
  std::string file;     // the input being filtered
  std::string stage;    // "rendering"
  double fraction = -1; // of the stage, 0..1; below 0 when not known
  double elapsed = 0;   // seconds since the file's run began
  double remaining = -1;  // seconds the stage still needs; below 0 when not yet known
};

// The line fitted into `columns` (it never reaches the last column, so the
// terminal never wraps it): the bar goes first, then the estimate, then the
// file name is shortened in its middle; the stage and the time stay.
std::string FormatStatusLine(const StatusLineParts& parts, int columns);

// "0:07", "12:40", "1:02:03".
std::string FormatClock(double seconds);
// "0.4 s", "12.3 s", "2:05".
std::string FormatDuration(double seconds);
// "812 bytes", "14.2 kB", "3.1 MB", "1.20 GB" (powers of 1000).
std::string FormatByteSize(int64_t bytes);
// "1200 x 800 RGB + alpha, 16-bit", "640 x 480 gray, 32-bit float".
std::string DescribeWrittenImage(const HostImage& image);

// The terminal's width: TIOCGWINSZ on fd, else $COLUMNS, else 80.
int TerminalColumns(int fd);

// ---------------------------------------------------------------------------
// The status of a run (or of a batch of runs)

class TerminalStatus {
 public:
  // Draws on fd only when `enabled`.
  TerminalStatus(int fd, bool enabled);
  ~TerminalStatus();
  TerminalStatus(const TerminalStatus&) = delete;
  TerminalStatus& operator=(const TerminalStatus&) = delete;

  bool Enabled() const { return enabled_; }

  // A new file's run begins: its clock starts. count > 1 shows "[index/count]".
  void BeginFile(const std::string& input, int index, int count);
  // The run enters a stage; the line is redrawn at once.
  void Stage(RunStage stage);
  // The share of the stage done (0..1); redrawn when due.
  void Fraction(double fraction);
  // Nothing new but the time: redrawn when due.
  void Tick();

  // The file's last line: what was written, its size in pixels and bytes,
  // its depth and the time the run took.
  void FileWritten(const std::string& output, const HostImage& image, int64_t bytes);
  // A batch's last line.
  void BatchTotal(int files, int written, int failed, int notRun);
  // "nuvra: TEXT" on its own line, always (the status line is cleared
  // first); for errors.
  void Error(const std::string& text);
  // Takes the status line off the terminal.
  void Clear();

  // Seconds since BeginFile.
  double FileSeconds() const;

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(bool force);
  void Put(const std::string& text);

  int fd_;
  bool enabled_;
  bool drawn_ = false;
  std::string shown_;  // the line on the terminal
  std::string counter_, file_;
  RunStage stage_ = RunStage::reading;
  double fraction_ = -1;
  Clock::time_point batchStart_, fileStart_, stageStart_, lastDraw_;
  // Where the estimate is taken from: the first fraction seen in the stage
  // and when it was seen (the plug-in's first report comes late, after the
  // mip levels, so the rate is measured from there).
  double firstFraction_ = -1;
  Clock::time_point firstFractionAt_;
};

// ---------------------------------------------------------------------------
// A pause for tests

// With NUVRA_TEST_PAUSE set to a stage's name ("reading", "writing"), the
// first time that stage reports a row the run prints "nuvra: paused while
// STAGE" on standard error and waits (at most 30 s) until *interrupted is
// set, so a test can send SIGINT at a known point. Does nothing otherwise.
void PauseForTestsAt(RunStage stage, const volatile std::sig_atomic_t* interrupted);
