// Programs a test starts, and this test process itself: shell command lines
// run to their end, the argument and environment arrays handed to execv and
// execve (built before fork, so the child only execs), and the count of this
// process's threads.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// -----------------------------------------------------------------------------
// Shell command lines
// -----------------------------------------------------------------------------

struct CommandResult {
  int exitCode = -1;  // -1: it did not start, or did not exit by itself
  std::string out;    // its standard output
};

// Runs a command line with sh and waits for it; redirections are the
// caller's ("2>&1" joins the errors to the output).
inline CommandResult RunShell(const std::string& command) {
  CommandResult r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int status = pclose(p);
  r.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// -----------------------------------------------------------------------------
// Arguments and environment for exec
// -----------------------------------------------------------------------------

// A null-terminated array of C strings over its own copies of the strings.
class CStringArray {
 public:
  explicit CStringArray(std::vector<std::string> items) : store_(std::move(items)) {
    for (std::string& s : store_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  CStringArray(const CStringArray&) = delete;
  CStringArray& operator=(const CStringArray&) = delete;
  char** data() { return pointers_.data(); }
  char* operator[](size_t i) { return pointers_[i]; }

 private:
  std::vector<std::string> store_;
  std::vector<char*> pointers_;
};

// This process's environment without the variables named in `unset` and
// without those `set` gives (NAME=value entries), then `set` itself.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                                const std::vector<std::string>& unset = {}) {
  auto named = [](const std::string& entry, const std::string& name) {
    return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() &&
           entry[name.size()] == '=';
  };
  std::vector<std::string> names = unset;
  for (const std::string& s : set) names.push_back(s.substr(0, s.find('=')));
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& n : names) drop = drop || named(entry, n);
    if (!drop) out.push_back(entry);
  }
  out.insert(out.end(), set.begin(), set.end());
  return out;
}

// -----------------------------------------------------------------------------
// This process
// -----------------------------------------------------------------------------

// The threads of this process now.
inline int32_t ThreadCount() {
  int32_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) n += e.exists(ec) ? 1 : 0;
  return n;
}

}  // namespace testsupport
