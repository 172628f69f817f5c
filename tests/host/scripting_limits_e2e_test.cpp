// Settings from scripts, presets and action files at the edges of what the
// plug-in takes: the real plug-in in the real host program ("nuvra apply" as
// a process, or RunFilter in this one), with the settings folder redirected
// per test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "app/FilterRun.h"
#include "app/HostImage.h"
#include "app/ImageIo.h"
#include "app/ResultCodes.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"
#include "support/host_images.h"
#include "support/processes.h"
#include "support/scratch_folders.h"
#include "support/test_files.h"

namespace {

using testsupport::Quote;
using testsupport::ReadText;
using testsupport::WriteBytes;

std::vector<uint8_t> BigEndian(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(w >> s));
  return b;
}

using testsupport::ThreadCount;

class ScriptingLimits : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeScratchFolder("limits-e2e");
    ASSERT_FALSE(dir_.empty());
    // A picture with detail above the horizon, so that every displacement
    // of the mirror shows in the water.
    HostImage image = testsupport::BlankHostImage(40, 32, 3, false, 8);
    std::string error;
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t((i * 7919) >> 3);
    ASSERT_TRUE(WriteImageFile(In(), FormatFromExtension(In()), image, &error)) << error;
    // In-process runs of the plug-in use the test's settings folder too.
    settingsDir_.emplace(Path("store"));
  }
  void TearDown() override {
    settingsDir_.reset();
    testsupport::RemoveFolder(dir_);
  }

  std::string In() const { return dir_ + "/in.png"; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Log() const { return ReadText(Path("log")); }

  // Runs "nuvra apply" into `output`; answers the exit code.
  int Apply(const std::string& options, const std::string& output = "out.png") {
    const std::string command = "NUVRA_SETTINGS_DIR=" + Quote(Path("store")) + " " +
                                Quote(NUVRA_TEST_HOST) + " apply " + Quote(In()) + " -o " +
                                Quote(Path(output)) + " -q " + options + " >" +
                                Quote(Path("log")) + " 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The recorded value of a key in an action file, as its JSON text.
  std::string Recorded(const std::string& key, const std::string& file = "action.json") {
    const std::string text = ReadText(Path(file));
    std::smatch m;
    const std::regex re("\"key\": \"" + key + "\"[^}]*\"value\": \"?([^\",}]+)");
    return std::regex_search(text, m, re) ? m[1].str() : std::string("(missing)");
  }

  std::string dir_;
  std::optional<testsupport::ScopedSettingsDir> settingsDir_;
};

// The flat style's wave loop runs complexity x 0.06 + 1.01 times per pixel;
// past complexity 1000 the picture is that of 1000 (and it is drawn at once).
TEST_F(ScriptingLimits, FlatComplexityBeyondTheBoundRendersAsTheBound) {
  const std::string flat = "--set 'water style=1' --set 'waviness float=100' ";
  ASSERT_EQ(Apply(flat + "--set 'complexity float=1000'", "bound.png"), 0) << Log();
  const std::string bound = ReadText(Path("bound.png"));
  struct Case {
    const char* complexity;
    bool asTheBound;
  } cases[] = {{"1e9", true}, {"3.4e38", true}, {"1000.5", true}, {"5000", true},
               {"100", false}, {"300", false}, {"0", false}};
  for (const Case& c : cases) {
    ASSERT_EQ(Apply(flat + "--set 'complexity float=" + c.complexity + "'"), 0) << Log();
    EXPECT_EQ(ReadText(Path("out.png")) == bound, c.asTheBound) << c.complexity;
  }
}

// Integer mirrors saturate like the file's fixed-point fields; doubles past
// the float range leave their setting at its default (20 for height, 84 for
// complexity), so the next run's cached settings read back.
TEST_F(ScriptingLimits, RecordedMirrorsSaturateAndOutOfRangeDoublesAreNotTaken) {
  struct Case {
    const char* set;
    const char* key;
    const char* recorded;
  } cases[] = {
      {"height float=3e9", "0004", "2147483647"},
      {"height float=-3e9", "0004", "-2147483648"},
      {"complexity float=1e20", "0012", "2147483647"},
      {"blur float=-2147483904", "0011", "-2147483648"},
      {"height float=2147483520", "0004", "2147483520"},
      {"height float=1e39", "0036", "20.0"},
      {"height float=1e39", "0004", "20"},
      {"complexity float=-1e39", "0032", "84.0"},
      {"spin=1e300", "0021", "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(Apply(std::string("--set '") + c.set + "' --record " + Quote(Path("action.json"))),
              0)
        << Log();
    EXPECT_EQ(Recorded(c.key), c.recorded);
    // The cached settings of that run are read by the next one.
    ASSERT_EQ(Apply("--no-descriptor --record " + Quote(Path("again.json"))), 0) << Log();
    EXPECT_EQ(Recorded(c.key, "again.json"), c.recorded);
  }
}

// What the host records it plays back: a glue outside 1..69 is recorded as
// "<NO>" and plays back as glue 0, as do codes the dictionary does not list.
TEST_F(ScriptingLimits, ActionsWithAGlueOutsideTheModesPlayBack) {
  ParamBlock params{};
  ResetParamBlock(params);
  params.glue = 0;
  gParams = &params;
  const std::vector<uint8_t> preset = EncodeSettings(nullptr, false);
  gParams = nullptr;
  WriteBytes(Path("glue0.q8r"), preset);
  ASSERT_EQ(Apply("--preset " + Quote(Path("glue0.q8r")) + " --record " +
                  Quote(Path("action.json"))),
            0)
      << Log();
  ASSERT_EQ(Recorded("GLUE"), "<NO>");

  ASSERT_EQ(Apply("--replay " + Quote(Path("action.json")) + " --record " +
                  Quote(Path("again.json"))),
            0)
      << Log();
  EXPECT_EQ(Recorded("GLUE", "again.json"), "<NO>");
  const std::string played = ReadText(Path("out.png"));

  // The same action with other codes the plug-in does not know.
  const std::string recorded = ReadText(Path("action.json"));
  const size_t at = recorded.find("\"<NO>\"");
  ASSERT_NE(at, std::string::npos);
  for (const char* code : {"GL99", "GL00", "ZZZZ", "0x00000000"}) {
    std::string action = recorded;
    action.replace(at + 1, 4, code);
    std::ofstream(Path("code.json")) << action;
    ASSERT_EQ(Apply("--replay " + Quote(Path("code.json")) + " --record " +
                    Quote(Path("again.json"))),
              0)
        << code << ": " << Log();
    EXPECT_EQ(Recorded("GLUE", "again.json"), "<NO>") << code;
    EXPECT_TRUE(ReadText(Path("out.png")) == played) << code;
  }
}

// An old-style thumbnail block with a negative width is no block of pixels:
// the fields after it (here the float tail) still come from the preset.
TEST_F(ScriptingLimits, APresetWithANegativeOldThumbnailWidthKeepsItsLaterFields) {
  ParamBlock params{};
  ResetParamBlock(params);
  params.heightFloat = 61.5f;
  params.spin = -12.5f;
  params.xCenter = 0.75f;
  gParams = &params;
  std::vector<uint8_t> file = EncodeSettings(nullptr, false);
  gParams = nullptr;
  ASSERT_EQ(file.size(), 364u);
  const std::vector<uint8_t> block = BigEndian({1, 0xFFFFFFFFu, 0xFFFFFF80u});  // 1, -1, -128
  file.erase(file.begin() + 260, file.begin() + 264);
  file.insert(file.begin() + 260, block.begin(), block.end());
  WriteBytes(Path("crafted.q8r"), file);
  ASSERT_EQ(Apply("--preset " + Quote(Path("crafted.q8r")) + " --record " +
                  Quote(Path("action.json"))),
            0)
      << Log();
  EXPECT_EQ(Recorded("0036"), "61.5");
  EXPECT_EQ(Recorded("0021"), "-12.5");
  EXPECT_EQ(Recorded("0017"), "0.75");
}

// A preset that is no settings file is reported with its reason (exit 3,
// nothing written); so is one an action names that cannot be opened.
TEST_F(ScriptingLimits, APresetThatIsNotASettingsFileIsReportedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"v0.q8r", BigEndian({0, 1, 2, 3}), "it begins with 0,"},
      {"v46.q8r", BigEndian({46, 1, 2, 3}), "it begins with 46,"},
      {"v9999.q8r", BigEndian({9999}), "it begins with 9999,"},
      {"little.q8r", BigEndian({0x2D000000u, 0x2E2E0000u}), "it begins with 0x2d000000,"},
      {"empty.q8r", {}, "it is empty"},
      {"short.q8r", {0, 0, 45}, "shorter than 4 bytes"},
      {"image.q8r", {}, "it begins with 0x89504e47,"},
  };
  const std::string png = ReadText(In());
  cases[6].bytes.assign(png.begin(), png.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(c.name), c.bytes);
    EXPECT_EQ(Apply("--preset " + Quote(Path(c.name)) + " --record " + Quote(Path("action.json"))),
              kExitInput);
    const std::string log = Log();
    EXPECT_NE(log.find(Path(c.name) + ": is not a settings file"), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
    EXPECT_FALSE(std::filesystem::exists(Path("action.json")));
  }

  // A missing preset named by a replayed action: the host refuses it before the run (the plug-in
  // would report it through NvPn to a host that does not check).
  const std::string missing = Path("gone.q8r");
  std::ofstream(Path("preset.json"))
      << R"({"event": "NVL2", "descriptor": [{"key": "NvPr", "type": "text", "value": ")"
      << missing << R"("}]})";
  EXPECT_EQ(Apply("--replay " + Quote(Path("preset.json"))), kExitInput);
  EXPECT_NE(Log().find(missing + ": cannot open: No such file or directory"), std::string::npos)
      << Log();
  EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
}

// An abort during a flat-style render at the largest complexity, from the
// host's abort callback or from Ctrl-C, ends the run as cancelled, writes
// nothing and leaves no worker thread behind.
TEST_F(ScriptingLimits, AnAbortDuringALongFlatRenderCancelsIt) {
  // A whole run first, so that threads of the process's own (a sanitizer's
  // helper thread, started with the first worker) are there before counting.
  {
    RunOptions o;
    o.pluginPath = NUVRA_TEST_PLUGIN;
    o.inputPath = In();
    o.outputPath = Path("warm.png");
    RunReport rep;
    ASSERT_EQ(RunFilter(o, &rep), kExitOk) << rep.message;
    std::filesystem::remove(Path("warm.png"));
  }
  for (bool fromSignal : {false, true}) {
    SCOPED_TRACE(fromSignal ? "Ctrl-C" : "abort callback");
    volatile std::sig_atomic_t interrupted = 0;
    RunOptions o;
    // Ctrl-C once the render runs (before, the host itself stops the run).
    if (fromSignal)
      o.onStage = [&](RunStage s) {
        if (s == RunStage::rendering) interrupted = 1;
      };
    o.pluginPath = NUVRA_TEST_PLUGIN;
    o.inputPath = In();
    o.outputPath = Path("out.png");
    o.settings = {"water style=1", "complexity float=1e9", "waviness float=100"};
    if (fromSignal) o.interrupted = &interrupted;
    else o.abortAfter = 0;
    const int threadsBefore = ThreadCount();
    RunReport rep;
    EXPECT_EQ(RunFilter(o, &rep), kExitCancelled) << rep.message;
    EXPECT_EQ(rep.result, -128);
    EXPECT_GT(rep.counters.abortCalls, 0);
    EXPECT_FALSE(rep.outputWritten);
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
    EXPECT_EQ(ThreadCount(), threadsBefore);
  }
}

}  // namespace
