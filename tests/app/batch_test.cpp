// Many files at once through the real nuvra program: a file that fails is
// named and the others are still written, the outputs are named by -o
// FOLDER/ or --suffix, and a batch whose outputs would collide with each
// other or with its inputs is refused before anything runs.
#include <sys/stat.h>

#include "app/BatchRun.h"
#include "app/ResultCodes.h"
#include "app_test_support.h"

namespace {

using apptest::MakeImage;

class Batch : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    settings_ = Path("settings");
    std::filesystem::create_directory(settings_);
  }
  // "@name" is a file of the scratch folder.
  apptest::WatchedResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"apply"};
    for (const std::string& a : args) all.push_back(a[0] == '@' ? Path(a.substr(1)) : a);
    return apptest::RunHostWatched(all, dir_, settings_);
  }
  // The entries of a folder of the scratch folder, hidden ones included.
  std::vector<std::string> EntriesOf(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path(folder)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Whether the file is an image of that size and depth.
  static void ExpectImage(const std::string& path, int32_t width, int32_t height, int32_t depth) {
    HostImage image;
    std::string why;
    ASSERT_TRUE(ReadImageFile(path, &image, &why)) << path << ": " << why;
    EXPECT_EQ(image.width, width) << path;
    EXPECT_EQ(image.height, height) << path;
    EXPECT_EQ(image.depth, depth) << path;
  }

  std::string settings_;
};

TEST_F(Batch, ABrokenFileIsNamedAndTheOthersAreStillWritten) {
  apptest::WriteImageOrFail(Path("a.png"), MakeImage(24, 18, 3, false, 8));
  apptest::WriteText(Path("broken.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
  apptest::WriteImageOrFail(Path("c.tif"), MakeImage(20, 16, 1, true, 16));
  apptest::WriteImageOrFail(Path("d.png"), MakeImage(10, 8, 3, true, 8));
  std::filesystem::create_directories(Path("out/d.png"));  // d's destination is a folder

  const apptest::WatchedResult r =
      Run({"@a.png", "@broken.png", "@c.tif", "@d.png", "-o", "@out/"});
  // The exit code is the first failure's.
  EXPECT_EQ(r.exitCode, kExitInput) << r.err;
  EXPECT_NE(r.err.find(Path("broken.png") + ": corrupt or truncated PNG"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(Path("d.png") + ": " + Path("out/d.png")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("a.png:"), std::string::npos) << r.err;
  ExpectImage(Path("out/a.png"), 24, 18, 8);
  ExpectImage(Path("out/c.tif"), 20, 16, 16);
  EXPECT_TRUE(std::filesystem::is_directory(Path("out/d.png")));
  EXPECT_EQ(EntriesOf("out"), (std::vector<std::string>{"a.png", "c.tif", "d.png"}));

  // Every file written: 0.
  const apptest::WatchedResult again = Run({"@a.png", "@c.tif", "-o", "@again/"});
  EXPECT_EQ(again.exitCode, kExitOutput) << "the folder must exist";
  EXPECT_NE(again.err.find("no such folder"), std::string::npos) << again.err;
  std::filesystem::create_directory(Path("again"));
  const apptest::WatchedResult ok = Run({"@a.png", "@c.tif", "-o", "@again/"});
  EXPECT_EQ(ok.exitCode, kExitOk) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(EntriesOf("again"), (std::vector<std::string>{"a.png", "c.tif"}));
}

TEST_F(Batch, OutputsAreNamedByTheFolderAndTheSuffix) {
  std::filesystem::create_directories(Path("in/sub"));
  std::filesystem::create_directories(Path("out"));
  apptest::WriteImageOrFail(Path("in/p.png"), MakeImage(12, 10, 3, false, 8));
  apptest::WriteImageOrFail(Path("in/sub/q.v1.tif"), MakeImage(12, 10, 1, false, 8));

  apptest::WatchedResult r = Run({"@in/p.png", "@in/sub/q.v1.tif", "--suffix", "-water"});
  ASSERT_EQ(r.exitCode, kExitOk) << r.err;
  ExpectImage(Path("in/p-water.png"), 12, 10, 8);
  ExpectImage(Path("in/sub/q.v1-water.tif"), 12, 10, 8);

  // A folder that exists needs no '/'; the suffix goes with it.
  r = Run({"@in/p.png", "@in/sub/q.v1.tif", "-o", "@out", "--suffix=_w"});
  ASSERT_EQ(r.exitCode, kExitOk) << r.err;
  EXPECT_EQ(EntriesOf("out"), (std::vector<std::string>{"p_w.png", "q.v1_w.tif"}));

  // A single input with a folder or a suffix is named the same way.
  r = Run({"@in/p.png", "-o", "@out/"});
  ASSERT_EQ(r.exitCode, kExitOk) << r.err;
  ExpectImage(Path("out/p.png"), 12, 10, 8);

  std::vector<std::string> outputs;
  std::string why;
  ASSERT_TRUE(PlanBatchOutputs({"a.png", "/x.tif", "d/.hidden", "d/e"}, "", "-w", &outputs, &why)) << why;
  EXPECT_EQ(outputs, (std::vector<std::string>{"a-w.png", "/x-w.tif", "d/.hidden-w", "d/e-w"}));
  ASSERT_TRUE(PlanBatchOutputs({"a.png", "d/b.tif"}, "o/", "", &outputs, &why)) << why;
  EXPECT_EQ(outputs, (std::vector<std::string>{"o/a.png", "o/b.tif"}));
  EXPECT_FALSE(PlanBatchOutputs({"a.png"}, "", "x/y", &outputs, &why));
}

TEST_F(Batch, CollidingOutputsAndUnsharableResultsAreRefusedBeforeAnythingRuns) {
  std::filesystem::create_directories(Path("x"));
  std::filesystem::create_directories(Path("y"));
  std::filesystem::create_directories(Path("out"));
  for (const char* name : {"x/p.png", "y/p.png", "a.png", "a-water.png"})
    apptest::WriteImageOrFail(Path(name), MakeImage(12, 10, 3, false, 8));
  apptest::WriteText(Path("psd.json"),
                     R"({"event": "NVL2", "descriptor": [{"key": "NvPs", "type": "text", "value": ")" +
                         Path("out/look.psd") + R"("}]})");
  const std::vector<std::string> before = Entries();

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"the same name into one folder", {"@x/p.png", "@y/p.png", "-o", "@out/"}, kExitUsage,
       "would both be written to"},
      {"the same input twice", {"@a.png", "@a.png", "--suffix", "-2"}, kExitUsage, "would both be written to"},
      {"an output that is another input", {"@a.png", "@a-water.png", "--suffix", "-water"}, kExitUsage,
       "would replace the input image " + Path("a-water.png")},
      {"many inputs into one file", {"@a.png", "@x/p.png", "-o", "@out/one.png"}, kExitUsage,
       "need -o FOLDER/ or --suffix"},
      {"many inputs, no output", {"@a.png", "@x/p.png"}, kExitUsage, "need -o FOLDER/ or --suffix"},
      {"a suffix with an output file", {"@a.png", "--suffix", "-w", "-o", "@out/one.png"}, kExitUsage,
       "-o takes a folder"},
      {"one recorded action for many", {"@a.png", "@x/p.png", "-o", "@out/", "--record", "@r.json"},
       kExitUsage, "--record takes a single input"},
      {"one PSD file for many", {"@a.png", "@x/p.png", "-o", "@out/", "--psd", "@l.psd"}, kExitUsage,
       "--psd takes a single input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const apptest::WatchedResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), before);
    EXPECT_TRUE(EntriesOf("out").empty());
  }

  // A PSD file named by the action played would be written over by every
  // image: each file is refused, nothing is written.
  const apptest::WatchedResult r = Run({"@a.png", "@x/p.png", "-o", "@out/", "--replay", "@psd.json"});
  EXPECT_EQ(r.exitCode, kExitUsage) << r.err;
  EXPECT_NE(r.err.find(Path("x/p.png") + ": " + Path("psd.json") + ": the action names a PSD file"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(EntriesOf("out").empty());
}

}  // namespace
