#include "app/TerminalStatus.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

const char* RunStageName(RunStage stage) {
  switch (stage) {
    case RunStage::reading: return "reading";
    case RunStage::preparing: return "preparing";
    case RunStage::rendering: return "rendering";
    case RunStage::writing: return "writing";
  }
  return "working";
}

namespace {

// The line is redrawn at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// An estimate is shown once this much of the stage was measured, over at
// least this long.
constexpr double kEstimateMinFraction = 0.03;
constexpr double kEstimateMinSeconds = 1.0;
// The bar's width when there is room for it, and the least a shortened file
// name keeps.
constexpr int kBarWidth = 20;
constexpr int kMinFileColumns = 8;
constexpr int kDefaultColumns = 80;
// The longest the test pause waits for its SIGINT.
constexpr auto kTestPauseLimit = std::chrono::seconds(30);

// Columns a UTF-8 text takes (one per code point; no wide characters in
// what we print besides file names).
int Columns(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `columns` code points.
std::string Head(const std::string& s, int columns) {
  int n = 0;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == columns) break;
      ++n;
    }
  }
  return s.substr(0, i);
}

// The last `columns` code points.
std::string Tail(const std::string& s, int columns) {
  int n = 0;
  size_t i = s.size();
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++n == columns) break;
  }
  return n < columns ? s : s.substr(i);
}

// A name shortened in its middle, so the start of the path and the file's
// own name both stay.
std::string Shorten(const std::string& s, int columns) {
  if (Columns(s) <= columns) return s;
  if (columns <= 3) return Head(s, columns);
  const int tail = (columns - 3) * 2 / 3, head = columns - 3 - tail;
  return Head(s, head) + "..." + Tail(s, tail);
}

// Control characters of a file name are not sent to the terminal.
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out;
}

std::string Percent(double fraction) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d%%", int(std::clamp(fraction, 0.0, 1.0) * 100));
  return buf;
}

std::string Bar(double fraction) {
  const int filled = int(std::clamp(fraction, 0.0, 1.0) * kBarWidth);
  std::string bar(size_t(kBarWidth + 2), '.');
  bar.front() = '[';
  bar.back() = ']';
  bar.replace(1, size_t(filled), size_t(filled), '#');
  return bar;
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts

std::string FormatClock(double seconds) {
  const long s = long(std::max(0.0, seconds));
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

std::string FormatDuration(double seconds) {
  if (seconds < 60) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", std::max(0.0, seconds));
    return buf;
  }
  return FormatClock(seconds);
}

std::string FormatByteSize(int64_t bytes) {
  char buf[32];
  if (bytes < 1000) std::snprintf(buf, sizeof buf, "%lld bytes", static_cast<long long>(bytes));
  else if (bytes < 1000000) std::snprintf(buf, sizeof buf, "%.1f kB", double(bytes) / 1e3);
  else if (bytes < 1000000000) std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / 1e6);
  else std::snprintf(buf, sizeof buf, "%.2f GB", double(bytes) / 1e9);
  return buf;
}

std::string DescribeWrittenImage(const HostImage& image) {
  std::string s = std::to_string(image.width) + " x " + std::to_string(image.height) + " " +
                  (image.colorPlanes == 3 ? "RGB" : "gray") + (image.hasAlpha ? " + alpha" : "") + ", ";
  s += image.depth == 32 ? "32-bit float" : std::to_string(image.depth) + "-bit";
  return s;
}

std::string FormatStatusLine(const StatusLineParts& p, int columns) {
  const int room = std::max(1, columns - 1);
  const bool known = p.fraction >= 0;
  // The parts that always stay: the counter, the stage with its share, the time.
  // Strings are appended, not chained with operator+ after a literal: GCC 12
  // at -O3 warns falsely (-Wrestrict) on that form.
  std::string stage = p.stage;
  if (known) stage.append(" ").append(Percent(p.fraction));
  std::string clock = FormatClock(p.elapsed);
  std::string estimate;
  if (p.remaining >= 0) estimate.append(", about ").append(FormatClock(p.remaining)).append(" left");
  std::string bar = known ? Bar(p.fraction) : "";
  std::string file = Printable(p.file);
  auto join = [&](bool withBar, bool withEstimate, const std::string& name) {
    std::string line = p.counter;
    auto add = [&](const std::string& part) {
      if (part.empty()) return;
      if (!line.empty()) line += "  ";
      line += part;
    };
    add(name);
    add(stage);
    if (withBar) add(bar);
    add(clock + (withEstimate ? estimate : ""));
    return line;
  };
  const int fixed = Columns(join(false, false, ""));
  const int nameGap = file.empty() ? 0 : 2;
  // Room for the whole name with the bar and the estimate, then without
  // the bar, then without the estimate, then a shorter name.
  for (int drop = 0; drop < 3; ++drop) {
    const bool withBar = drop == 0 && !bar.empty();
    const bool withEstimate = drop < 2;
    const std::string line = join(withBar, withEstimate, file);
    if (Columns(line) <= room) return line;
  }
  const int forName = room - fixed - nameGap;
  if (!file.empty() && forName >= kMinFileColumns) return join(false, false, Shorten(file, forName));
  // Too narrow for a useful name: the stage and the time alone.
  return Head(join(false, false, ""), room);
}

int TerminalColumns(int fd) {
  struct winsize ws;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  if (const char* c = std::getenv("COLUMNS")) {
    const int n = std::atoi(c);
    if (n > 0 && n < 10000) return n;
  }
  return kDefaultColumns;
}

// ---------------------------------------------------------------------------
// The status

TerminalStatus::TerminalStatus(int fd, bool enabled) : fd_(fd), enabled_(enabled) {
  batchStart_ = fileStart_ = stageStart_ = Clock::now();
}

TerminalStatus::~TerminalStatus() { Clear(); }

void TerminalStatus::Put(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd_, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += size_t(n);
  }
}

void TerminalStatus::BeginFile(const std::string& input, int index, int count) {
  file_ = input;
  // Appended piece by piece, as above.
  counter_.clear();
  if (count > 1) {
    counter_ += '[';
    counter_ += std::to_string(index);
    counter_ += '/';
    counter_ += std::to_string(count);
    counter_ += ']';
  }
  fileStart_ = Clock::now();
  stage_ = RunStage::reading;
  stageStart_ = fileStart_;
  fraction_ = -1;
  firstFraction_ = -1;
}

void TerminalStatus::Stage(RunStage stage) {
  stage_ = stage;
  stageStart_ = Clock::now();
  fraction_ = -1;
  firstFraction_ = -1;
  Draw(true);
}

void TerminalStatus::Fraction(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  if (firstFraction_ < 0) {
    firstFraction_ = fraction_;
    firstFractionAt_ = Clock::now();
  }
  Draw(false);
}

void TerminalStatus::Tick() { Draw(false); }

double TerminalStatus::FileSeconds() const {
  return std::chrono::duration<double>(Clock::now() - fileStart_).count();
}

void TerminalStatus::Draw(bool force) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (!force && drawn_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  StatusLineParts p;
  p.counter = counter_;
  p.file = file_;
  p.stage = RunStageName(stage_);
  p.fraction = fraction_;
  p.elapsed = std::chrono::duration<double>(now - fileStart_).count();
  if (firstFraction_ >= 0) {
    const double measured = std::chrono::duration<double>(now - firstFractionAt_).count();
    const double done = fraction_ - firstFraction_;
    if (done >= kEstimateMinFraction && measured >= kEstimateMinSeconds)
      p.remaining = measured * (1 - fraction_) / done;
  }
  const std::string line = FormatStatusLine(p, TerminalColumns(fd_));
  if (drawn_ && !force && line == shown_) return;
  Put("\r" + line + "\033[K");
  shown_ = line;
  drawn_ = true;
}

void TerminalStatus::Clear() {
  if (!enabled_ || !drawn_) return;
  Put("\r\033[K");
  drawn_ = false;
}

void TerminalStatus::FileWritten(const std::string& output, const HostImage& image, int64_t bytes) {
  if (!enabled_) return;
  Clear();
  Put(counter_ + (counter_.empty() ? "" : "  ") + "wrote " + Printable(output) + ": " +
      DescribeWrittenImage(image) + ", " + FormatByteSize(bytes) + ", in " +
      FormatDuration(FileSeconds()) + "\n");
}

void TerminalStatus::BatchTotal(int files, int written, int failed, int notRun) {
  if (!enabled_) return;
  Clear();
  const double seconds = std::chrono::duration<double>(Clock::now() - batchStart_).count();
  std::string line = std::to_string(files) + " files in " + FormatDuration(seconds) + ": " +
                     std::to_string(written) + " written";
  if (failed) line += ", " + std::to_string(failed) + " failed";
  if (notRun) line += ", " + std::to_string(notRun) + " not run";
  Put(line + "\n");
}

void TerminalStatus::Error(const std::string& text) {
  Clear();
  Put("nuvra: " + text + "\n");
}

// ---------------------------------------------------------------------------
// A pause for tests

void PauseForTestsAt(RunStage stage, const volatile std::sig_atomic_t* interrupted) {
  static bool paused = false;
  static const char* const want = std::getenv("NUVRA_TEST_PAUSE");
  if (paused || !want || !interrupted || std::strcmp(want, RunStageName(stage)) != 0) return;
  paused = true;
  std::fprintf(stderr, "\nnuvra: paused while %s\n", RunStageName(stage));
  std::fflush(stderr);
  const auto until = std::chrono::steady_clock::now() + kTestPauseLimit;
  while (!*interrupted && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
