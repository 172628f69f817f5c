// The nuvra program as a user runs it: help, info, exit codes, and that a
// failed run leaves neither output nor temporary files behind.
#include <sys/stat.h>

#include "app/ResultCodes.h"
#include "app_test_support.h"
#include "host/PluginGlobals.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"

namespace {

using apptest::MakeImage;
using apptest::RunHost;

// Each test gets a scratch folder holding in.png, a 20 x 14 RGB image with alpha at 8 bits. The
// masks that are meant to fit it have to use the same 20 x 14 size.
class NuvraCommand : public testsupport::ScratchFolderTest {
 protected:
  // The base class's SetUp comes first, because Path() is needed here to place the input image in
  // the scratch folder.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    apptest::WriteImageOrFail(Path("in.png"), MakeImage(20, 14, 3, true, 8));
    // The bytes are kept as written, so a test can later prove that a run left its input untouched
    // and can cut a truncated copy from them.
    inputBytes_ = apptest::ReadText(Path("in.png"));
  }
  // Slips --quiet in right after "apply", so that stderr holds messages alone and can be compared
  // exactly. Other commands pass through unchanged, and so does an empty list, which the "no
  // command" case relies on.
  apptest::HostResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    if (!all.empty() && all[0] == "apply") all.insert(all.begin() + 1, "--quiet");
    return RunHost(all, dir_);
  }
  std::string inputBytes_;
};

// Looks for a few key phrases on stdout instead of the whole text, so the help can be reworded
// around them.
TEST_F(NuvraCommand, HelpListsTheCommandsAndExitCodes) {
  apptest::HostResult r = RunHost({"--help"}, dir_);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("nuvra apply INPUT -o OUTPUT"), std::string::npos);
  EXPECT_NE(r.out.find("Exit codes"), std::string::npos);
  EXPECT_NE(r.out.find("--record FILE"), std::string::npos);
}

TEST_F(NuvraCommand, InfoPrintsThePropertyListAndTheScriptingNames) {
  apptest::HostResult r = RunHost({"info", "--plugin", NUVRA_TEST_PLUGIN}, dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* want : {"8BFM (filter)", "Nuvra 2...", "Corvane Labs", "PluginMain", "4.0",
                           "Gray, RGB, Gray16, RGB48", "horizon float", "GL62 screendim"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want;
  // A plug-in path that does not exist must end in the plug-in exit code, with the file named on
  // stderr.
  r = RunHost({"info", "--plugin", Path("nothing.8bf")}, dir_);
  EXPECT_EQ(r.exitCode, kExitPlugin);
  EXPECT_NE(r.err.find("nothing.8bf"), std::string::npos);
}

TEST_F(NuvraCommand, ThePluginIsFoundOnNuvraPluginPathWhenNotBesideTheProgram) {
  // A copy of the program in a folder of its own has no plug-in beside it.
  std::filesystem::create_directory(Path("alone"));
  std::filesystem::copy_file(NUVRA_TEST_HOST, Path("alone/nuvra"));
  const std::string pluginFolder = std::filesystem::path(NUVRA_TEST_PLUGIN).parent_path().string();
  // Runs the copied program through the shell with `env` put in front of the command, either an
  // `env -u` call or a variable assignment. Both output streams go into alone/out, which each call
  // overwrites, so the file must be read before the next call.
  auto info = [&](const std::string& env) {
    std::string command = env + " " + apptest::Quote(Path("alone/nuvra")) + " info >" +
                          apptest::Quote(Path("alone/out")) + " 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // Unsetting the variable keeps a value from the tester's own environment from making the plug-in
  // turn up. The error has to mention the variable by name.
  EXPECT_EQ(info("env -u NUVRA_PLUGIN_PATH"), kExitPlugin);
  EXPECT_NE(apptest::ReadText(Path("alone/out")).find("NUVRA_PLUGIN_PATH"), std::string::npos);
  // The list is separated by colons and its first folder does not exist, so the search has to
  // carry on to the second one to succeed.
  EXPECT_EQ(info("NUVRA_PLUGIN_PATH=" + apptest::Quote(Path("none") + ":" + pluginFolder)), 0);
  EXPECT_NE(apptest::ReadText(Path("alone/out")).find(NUVRA_TEST_PLUGIN), std::string::npos);
}

TEST_F(NuvraCommand, ARunWritesTheOutputAndTheActionAndKeepsTheInput) {
  // --set is given in both spellings, with the value as the next argument and joined by '='. In
  // the joined form the first '=' ends the option and the second one separates the name from its
  // value.
  apptest::HostResult r =
      Run({"apply", Path("in.png"), "-o", Path("out.tif"), "--set", "horizon float=30",
           "--set=glue=screendim", "--record", Path("act.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  HostImage out;
  std::string error;
  ASSERT_TRUE(ReadImageFile(Path("out.tif"), &out, &error)) << error;
  EXPECT_TRUE(out.hasAlpha);
  EXPECT_EQ(apptest::ReadText(Path("in.png")), inputBytes_);
  std::string action = apptest::ReadText(Path("act.json"));
  EXPECT_NE(action.find("\"name\": \"horizon float\", \"type\": \"float\", \"value\": 30.0"),
            std::string::npos) << action;
  struct stat st;
  ASSERT_EQ(stat(Path("out.tif").c_str(), &st), 0);
  // The mask 0044 picks the read bits of group and others: 0644 & 0044 gives 0044, while 0600 &
  // 0044 gives 0.
  EXPECT_NE(st.st_mode & 0044, 0u);  // a file like any other, not the temporary's 0600

  // The action just recorded must be accepted as input for a replay.
  r = Run({"apply", Path("in.png"), "-o", Path("again.png"), "--replay", Path("act.json")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // RunHost deletes its own capture files before it returns, so the exact listing shows that
  // neither run left anything else behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"act.json", "again.png", "in.png", "out.tif"}));
}

TEST_F(NuvraCommand, APresetIsHandedToThePluginBeforeTheOtherValues) {
  ParamBlock params{};
  ResetParamBlock(params);
  params.glue = 64;
  PluginGlobals globals{};
  ParamBlock* previous = gParams;
  // EncodeSettings is not handed the ParamBlock, so gParams points at the local one during the
  // call. It is put back straight afterwards, since it would otherwise outlive the block it points
  // to.
  gParams = &params;
  std::vector<uint8_t> bytes = EncodeSettings(&globals, false);
  gParams = previous;
  apptest::WriteText(Path("glow.q8r"), std::string(bytes.begin(), bytes.end()));

  apptest::HostResult r = Run({"apply", Path("in.png"), "-o", Path("out.png"), "--preset",
                               Path("glow.q8r"), "--record", Path("act.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // No --set is given, so the 64 stored in the preset is what has to come back as GL64 in the
  // recorded action.
  EXPECT_NE(apptest::ReadText(Path("act.json")).find("\"value\": \"GL64\""), std::string::npos);
}

// MakeImage gives the three masks the same pattern at different scales. Pixel 6, for example, has
// t = (42 % 17) / 16 = 0.5, stored as 128, 16384 and 0.5. The output files must therefore match
// byte for byte. The float mask is a TIFF because float images are refused for PNG.
TEST_F(NuvraCommand, GrayMasksOfEveryDepthSelectAlike) {
  apptest::WriteImageOrFail(Path("m8.png"), MakeImage(20, 14, 1, false, 8));
  apptest::WriteImageOrFail(Path("m16.png"), MakeImage(20, 14, 1, false, 16));
  apptest::WriteImageOrFail(Path("m32.tif"), MakeImage(20, 14, 1, false, 32));
  std::string outputs[3];
  const char* masks[3] = {"m8.png", "m16.png", "m32.tif"};
  for (int i = 0; i < 3; ++i) {
    const std::string out = Path("masked" + std::to_string(i) + ".png");
    apptest::HostResult r = Run({"apply", Path("in.png"), "-o", out, "--mask", Path(masks[i])});
    ASSERT_EQ(r.exitCode, 0) << masks[i] << ": " << r.err;
    outputs[i] = apptest::ReadText(out);
  }
  EXPECT_EQ(outputs[0], outputs[1]) << "16-bit gray mask";
  EXPECT_EQ(outputs[0], outputs[2]) << "float gray mask";
  // If masks were ignored, the three outputs would still equal each other; the unmasked run rules
  // that out.
  apptest::HostResult r = Run({"apply", Path("in.png"), "-o", Path("unmasked.png")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(apptest::ReadText(Path("unmasked.png")), outputs[0]) << "the mask changed nothing";
}

// One row of the failure table: a command line, the exit code it must give and a text its error
// must contain.
struct FailureCase {
  const char* what;
  std::vector<std::string> args;  // "@name" is a file of the scratch folder
  int exitCode;
  const char* message;            // part of the one-line error
};

TEST_F(NuvraCommand, FailuresExitWithTheirCodeAndLeaveNoOutput) {
  std::string png = inputBytes_;
  // Half of the file keeps the signature at its start, so it is still recognised as a PNG and
  // fails only when its data runs out.
  apptest::WriteText(Path("cut.png"), png.substr(0, png.size() / 2));
  apptest::WriteImageOrFail(Path("t.tif"), MakeImage(20, 14, 3, false, 16));
  std::string tif = apptest::ReadText(Path("t.tif"));
  apptest::WriteText(Path("cut.tif"), tif.substr(0, tif.size() / 2));
  apptest::WriteImageOrFail(Path("float.tif"), MakeImage(20, 14, 1, false, 32));
  apptest::WriteImageOrFail(Path("small-mask.png"), MakeImage(10, 14, 1, false, 8));
  apptest::WriteImageOrFail(Path("rgb-mask.png"), MakeImage(20, 14, 3, false, 8));
  apptest::WriteText(Path("bad.json"),
                     R"({"event": "NVL2", "descriptor": [{"key": "0019", "value": "x"}]})");
  std::filesystem::create_directory(Path("folder.png"));
  // Taken after the last fixture is written and before the first run, as every case is compared
  // with this list.
  const std::vector<std::string> fixtures = Entries();

  const FailureCase cases[] = {
      {"no command", {}, kExitUsage, "no command"},
      {"unknown option", {"apply", "@in.png", "-o", "@out.png", "--shiny"}, kExitUsage, "--shiny"},
      {"no output", {"apply", "@in.png"}, kExitUsage, "-o OUTPUT"},
      {"option without value", {"apply", "@in.png", "-o"}, kExitUsage, "-o needs a value"},
      {"unknown format", {"apply", "@in.png", "-o", "@out.gif"}, kExitUsage, "unknown output format"},
      {"output over input", {"apply", "@in.png", "-o", "@in.png"}, kExitUsage, "replace an input"},
      {"unknown name", {"apply", "@in.png", "-o", "@out.png", "--set", "wetness=3"}, kExitUsage, "\"wetness\""},
      {"bad value", {"apply", "@in.png", "-o", "@out.png", "--set", "glue=GL99"}, kExitUsage, "glue"},
      {"float into png", {"apply", "@float.tif", "-o", "@out.png"}, kExitUsage, "use .tif"},
      {"bad host sig", {"apply", "@in.png", "-o", "@out.png", "--host-sig", "PSP10"}, kExitUsage, "four characters"},
      {"missing input", {"apply", "@none.png", "-o", "@out.png"}, kExitInput, "none.png: cannot open"},
      {"folder as input", {"apply", "@folder.png", "-o", "@out.png"}, kExitInput, "folder.png: cannot read"},
      {"truncated png", {"apply", "@cut.png", "-o", "@out.png"}, kExitInput, "cut.png: corrupt or truncated"},
      {"truncated tiff", {"apply", "@cut.tif", "-o", "@out.tif"}, kExitInput, "cut.tif: corrupt or truncated"},
      {"mask of another size", {"apply", "@in.png", "-o", "@out.png", "--mask", "@small-mask.png"}, kExitInput, "10 x 14"},
      {"colour mask", {"apply", "@in.png", "-o", "@out.png", "--mask", "@rgb-mask.png"}, kExitInput, "a mask must be a gray image"},
      {"bad action", {"apply", "@in.png", "-o", "@out.png", "--replay", "@bad.json"}, kExitInput, "bad.json: item 1 (\"horizon float\")"},
      {"missing preset", {"apply", "@in.png", "-o", "@out.png", "--preset", "@none.q8r"}, kExitInput, "none.q8r"},
      {"no plug-in there", {"apply", "@in.png", "-o", "@out.png", "--plugin", "@none.8bf"}, kExitPlugin, "none.8bf"},
      {"multichannel", {"apply", "@in.png", "-o", "@out.png", "--mode", "multichannel"}, kExitRefused, "refused"},
      {"no advanceState", {"apply", "@in.png", "-o", "@out.png", "--no-advance-state"}, kExitRefused, "refused"},
      {"dialog cancelled", {"apply", "@in.png", "-o", "@out.png", "--dialog", "--dialog-cancel"}, kExitCancelled, "cancelled"},
      {"output folder missing", {"apply", "@in.png", "-o", "@no/out.png"}, kExitOutput, "cannot write into"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    // Only a leading '@' is replaced by a scratch path; options and plain values go through as
    // they are.
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? Path(a.substr(1)) : a);
    apptest::HostResult r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    std::string message = r.err;
    const std::string hint = "(see nuvra --help)\n";
    // Usage errors may end with a hint on a line of its own. It is cut off here so that they meet
    // the same one-line rule as the rest; any other failure that printed the hint would break that
    // rule.
    if (c.exitCode == kExitUsage && message.size() > hint.size() &&
        message.compare(message.size() - hint.size(), hint.size(), hint) == 0)
      message.resize(message.size() - hint.size());
    // The first newline must also be the last character.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << r.err;
    // Most cases name the same out.png, so this also shows that no case starts with a file left by
    // an earlier one.
    EXPECT_EQ(Entries(), fixtures);
  }
  // One case names in.png as its own output, so the input is checked once more after all the runs.
  EXPECT_EQ(apptest::ReadText(Path("in.png")), inputBytes_);
}

}  // namespace
