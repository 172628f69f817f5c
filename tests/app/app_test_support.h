// Helpers of the host program's tests: a scratch folder, small generated
// images, and running the built nuvra program.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/HostImage.h"
#include "app/ImageIo.h"
#include "support/processes.h"
#include "support/host_images.h"
#include "support/scratch_folders.h"
#include "support/test_files.h"

namespace apptest {

// A test pattern of host values that reaches black and full white in every
// plane (alpha included).
inline HostImage MakeImage(int32_t width, int32_t height, int32_t colorPlanes, bool alpha,
                           int32_t depth) {
  HostImage img = testsupport::BlankHostImage(width, height, colorPlanes, alpha, depth);
  const int32_t planes = ImagePlanes(img);
  const int64_t n = int64_t(width) * height * planes;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t pixel = i / planes, plane = i % planes;
    const double t = double((pixel * 7 + plane * 13) % 17) / 16.0;  // 0 .. 1 in 17 steps
    if (depth == 8) img.pixels[size_t(i)] = uint8_t(t * 255 + 0.5);
    else if (depth == 16) reinterpret_cast<uint16_t*>(img.pixels.data())[i] = uint16_t(t * 32768 + 0.5);
    else reinterpret_cast<float*>(img.pixels.data())[i] = float(t);
  }
  return img;
}

inline void WriteImageOrFail(const std::string& path, const HostImage& img) {
  std::string error;
  ASSERT_TRUE(WriteImageFile(path, FormatFromExtension(path), img, &error)) << path << ": " << error;
}

using testsupport::Quote;
using testsupport::ReadText;
using testsupport::WriteText;

struct HostResult {
  int exitCode = -1;
  std::string out, err;
};

// Runs the built nuvra program with the arguments (quiet, so no progress bar).
inline HostResult RunHost(const std::vector<std::string>& args, const std::string& scratch) {
  std::string command = Quote(NUVRA_TEST_HOST);
  for (const std::string& a : args) {
    command += ' ';
    command += Quote(a);
  }
  const std::string outPath = scratch + "/.stdout", errPath = scratch + "/.stderr";
  command.append(" >").append(Quote(outPath)).append(" 2>").append(Quote(errPath));
  command.append(" </dev/null");
  HostResult r;
  int status = std::system(command.c_str());
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadText(outPath);
  r.err = ReadText(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return r;
}

// One run of the built nuvra program, watched: its exit code, its messages,
// the most memory it held and whether it had to be stopped.
struct WatchedResult {
  int exitCode = -1;
  bool stopped = false;  // still running after the guard's limit: killed
  std::string err;
  long peakKilobytes = 0;  // the program's own peak resident memory
};

// The watcher: this test program started again as
//   TEST-PROGRAM --nuvra-watch RESULT-FILE GUARD-SECONDS NUVRA ARGS...
// runs nuvra, waits for it (killing it after the guard's limit) and writes
// "EXIT STOPPED PEAK-KB" into RESULT-FILE. It is a fresh, small process: a
// child forked straight from the test program would count the test
// program's own memory in its peak (the kernel keeps the peak across exec).
inline int RunWatcher(const std::vector<std::string>& args) {
  if (args.size() < 4) return 2;
  testsupport::CStringArray argv(std::vector<std::string>(args.begin() + 3, args.end()));
  const int guardSeconds = std::atoi(args[2].c_str());
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return 2;
  int status = 0;
  struct rusage usage {};
  bool stopped = false;
  const time_t start = time(nullptr);
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return 2;
    if (time(nullptr) - start > guardSeconds) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      stopped = true;
      break;
    }
    usleep(5000);
  }
  std::ofstream(args[1]) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ' ' << stopped << ' '
                         << usage.ru_maxrss << '\n';
  return 0;
}

// Started as a watcher, the program does only that, before any test.
inline const bool kStartedAsWatcher = [] {
  std::string cmdline = ReadText("/proc/self/cmdline");
  std::vector<std::string> args;
  for (size_t at = 0; at < cmdline.size();) {
    const size_t end = cmdline.find('\0', at);
    args.push_back(cmdline.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (args.size() > 1 && args[1] == "--nuvra-watch") {
    args.erase(args.begin());
    std::fflush(nullptr);
    _exit(RunWatcher(args));
  }
  return false;
}();

// Runs nuvra under a watcher with a settings folder of the caller's, stdin
// and stdout on /dev/null. A run that hangs is killed after `guardSeconds`,
// so a test fails instead of waiting for ever.
inline WatchedResult RunHostWatched(const std::vector<std::string>& args, const std::string& scratch,
                                    const std::string& settingsDir, int guardSeconds = 60) {
  const std::string errPath = scratch + "/.stderr", resultPath = scratch + "/.watch";
  std::vector<std::string> argStore = {"/proc/self/exe", "--nuvra-watch", resultPath,
                                       std::to_string(guardSeconds), NUVRA_TEST_HOST};
  argStore.insert(argStore.end(), args.begin(), args.end());
  testsupport::CStringArray argv(std::move(argStore));
  testsupport::CStringArray envp(testsupport::EnvironmentWith({"NUVRA_SETTINGS_DIR=" + settingsDir}));

  WatchedResult r;
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    if (err < 0 || null < 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream result(ReadText(resultPath));
  int stopped = 0;
  result >> r.exitCode >> stopped >> r.peakKilobytes;
  r.stopped = stopped != 0;
  r.err = ReadText(errPath);
  std::filesystem::remove(errPath);
  std::filesystem::remove(resultPath);
  return r;
}

}  // namespace apptest
