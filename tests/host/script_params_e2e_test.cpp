// Scripting and the settings stores end to end: the real plug-in in the real
// host program, with the settings folder redirected per test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "app/HostImage.h"
#include "app/ImageIo.h"
#include "host/PluginGlobals.h"
#include "settings/ParamBlock.h"
#include "settings/PresetFiles.h"
#include "support/host_images.h"
#include "support/scratch_folders.h"
#include "support/test_files.h"

namespace {

using testsupport::Quote;
using testsupport::ReadText;

class ScriptEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeScratchFolder("script-e2e");
    ASSERT_FALSE(dir_.empty());
    HostImage image = testsupport::BlankHostImage(24, 16, 3, false, 8);
    std::string error;
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 7);
    ASSERT_TRUE(WriteImageFile(In(), FormatFromExtension(In()), image, &error)) << error;
  }
  void TearDown() override { testsupport::RemoveFolder(dir_); }

  std::string In() const { return dir_ + "/in.png"; }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  // Runs "nuvra apply" with the settings folder inside the test's folder;
  // answers the exit code.
  int Apply(const std::string& options) {
    const std::string command = "NUVRA_SETTINGS_DIR=" + Quote(Path("store")) + " " +
                                Quote(NUVRA_TEST_HOST) + " apply " + Quote(In()) + " -o " +
                                Quote(Path("out.png")) + " -q " + options + " >" +
                                Quote(Path("log")) + " 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The recorded value of a key in the action file.
  std::string Recorded(const char* key) {
    const std::string text = ReadText(Path("action.json"));
    std::smatch m;
    const std::regex re(std::string("\"key\": \"") + key + "\"[^}]*\"value\": \"?([-A-Z0-9.e]+)");
    return std::regex_search(text, m, re) ? m[1].str() : std::string("(missing)");
  }

  std::string dir_;
};

TEST_F(ScriptEndToEnd, PresetLoadsBeneathSetValues) {
  ParamBlock params{};
  ResetParamBlock(params);
  params.waterRed = 0x1100;
  params.sizeFloat = 61;
  params.glue = 62;
  gParams = &params;
  const std::string preset = Path("calm.q8r");
  ASSERT_EQ(SavePreset(nullptr, preset.c_str()), 0);
  gParams = nullptr;

  ASSERT_EQ(Apply("--preset " + Quote(preset) + " --set 'water green=200' --record " +
                  Quote(Path("action.json"))),
            0)
      << ReadText(Path("log"));
  EXPECT_EQ(Recorded("0001"), "17");     // the preset's water red, high byte
  EXPECT_EQ(Recorded("0002"), "200");    // --set over the preset
  EXPECT_EQ(Recorded("0035"), "61.0");   // the preset's size
  EXPECT_EQ(Recorded("GLUE"), "GL62");
  EXPECT_EQ(Recorded("Vers"), "45");
}

TEST_F(ScriptEndToEnd, CachedSettingsServeTheNextRunWithoutDescriptor) {
  ASSERT_EQ(Apply("--set 'size float=33'"), 0) << ReadText(Path("log"));
  EXPECT_EQ(std::filesystem::file_size(Path("store") + "/Nuvra cached settings D"), 364u);
  EXPECT_EQ(std::filesystem::status(Path("store")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // Without a descriptor the cached settings are used too; with one they are not.
  ASSERT_EQ(Apply("--no-descriptor --record " + Quote(Path("action.json"))), 0);
  EXPECT_EQ(Recorded("0035"), "33.0");
  ASSERT_EQ(Apply("--set 'waviness float=12' --record " + Quote(Path("action.json"))), 0);
  EXPECT_EQ(Recorded("0035"), "88.0");
  EXPECT_EQ(Recorded("0031"), "12.0");
}

TEST_F(ScriptEndToEnd, ACancelledRunKeepsTheCachedSettingsOfTheLastGoodRun) {
  ASSERT_EQ(Apply("--set 'size float=33'"), 0) << ReadText(Path("log"));
  const std::string cached = ReadText(Path("store") + "/Nuvra cached settings D");
  const std::string output = ReadText(Path("out.png"));
  // This run's dialog is cancelled, which leaves the earlier output as it was.
  EXPECT_EQ(Apply("--dialog --dialog-cancel --set 'size float=71'"), 6) << ReadText(Path("log"));
  EXPECT_EQ(ReadText(Path("out.png")), output);
  EXPECT_EQ(ReadText(Path("store") + "/Nuvra cached settings D"), cached);
  ASSERT_EQ(Apply("--no-descriptor --record " + Quote(Path("action.json"))), 0);
  EXPECT_EQ(Recorded("0035"), "33.0");
}

}  // namespace
