// Helpers of the host program's tests: a scratch folder, small generated
// images, and running the built nuvra program.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/HostImage.h"
#include "app/ImageIo.h"

namespace apptest {

// A folder of its own for each test, removed afterwards.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "nuvra-app-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name.data();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Every entry of the folder, hidden ones included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// A test pattern of host values that reaches black and full white in every
// plane (alpha included).
inline HostImage MakeImage(int32_t width, int32_t height, int32_t colorPlanes, bool alpha,
                           int32_t depth) {
  HostImage img;
  img.width = width;
  img.height = height;
  img.colorPlanes = colorPlanes;
  img.hasAlpha = alpha;
  img.depth = depth;
  std::string error;
  EXPECT_TRUE(AllocateHostImage(img, &error)) << error;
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

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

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

}  // namespace apptest
