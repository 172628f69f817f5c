// What a test hands execv/execve when it starts a program of its own: the
// argument and environment arrays, built before fork so the child only execs.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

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

}  // namespace testsupport
