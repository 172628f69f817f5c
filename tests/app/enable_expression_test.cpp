// The enabling expression of the property list: evaluated by the host for
// every image, and a broken one is a parse error every time, never a value
// read from nowhere. Through the real nuvra, over copies of the real
// plug-in whose expression text is replaced in the file.
#include <algorithm>

#include "app/EnableExpression.h"
#include "app/ResultCodes.h"
#include "app_test_support.h"
#include "platform/PluginApi.h"

namespace {

using apptest::MakeImage;

// The exact text SetUp searches for in the plug-in's bytes, down to the two spaces after "!=".
// PluginWith writes each case over it, so its length is also the room a replacement has.
const char kPluginExpression[] =
    "( in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode, Gray32Mode, "
    "RGB96Mode) ) && (PSHOP_ImageMode !=  MultichannelMode)";

// One expression with its expected outcome, used both for the direct call to the evaluator and for
// the run through the host. The error is a fragment to be found in the message, not the whole of
// it.
struct ExpressionCase {
  const char* text;
  bool parses;
  bool rgbEnabled;  // for an RGB image without alpha, 8 bits
  const char* error;
};

// The broken cases end where an operand or a closing bracket is due, also behind && and ||. Of the
// valid ones, the last gives !(1) || 0 = 0 for RGB without alpha: it parses and still says no,
// which must stay distinct from a parse error.
const ExpressionCase kCases[] = {
    {"1 && !", false, false, "expected a name or a number"},
    {"!", false, false, "expected a name or a number"},
    {"0 || !", false, false, "expected a name or a number"},
    {"!!", false, false, "expected a name or a number"},
    {"1 && !(1", false, false, "expected ')'"},
    {"!in (PSHOP_ImageMode, ", false, false, "expected a name or a number"},
    {"1 && !0", true, true, ""},
    {"!!(PSHOP_ImageMode == RGBMode)", true, true, ""},
    {"!(PSHOP_ImageMode == RGBMode) || PSHOP_HasAlpha", true, false, ""},
};

TEST(EnableExpressionCases, AFailedOperandIsAParseErrorNotAValue) {
  // Only the mode is set. The last case expects false, so it relies on the context starting out
  // without alpha.
  EnableContext rgb;
  rgb.imageMode = plugInModeRGBColor;
  for (const ExpressionCase& c : kCases) {
    SCOPED_TRACE(c.text);
    // Both starting values are needed: a failed parse that wrote false would go unnoticed if the
    // answer already was false.
    for (bool start : {false, true}) {
      bool enabled = start;
      std::string error;
      EXPECT_EQ(EvaluateEnableExpression(c.text, rgb, &enabled, &error), c.parses) << error;
      if (c.parses) EXPECT_EQ(enabled, c.rgbEnabled);
      else EXPECT_EQ(enabled, start) << "a failed parse changed the answer";
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// SetUp reads the plug-in once and remembers where the expression lies; PluginWith then patches a
// fresh copy of those bytes for each case, so no case builds on another's text.
class EnableExpressionHost : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    settings_ = Path(".settings");
    std::filesystem::create_directory(settings_);
    plugin_ = apptest::ReadText(NUVRA_TEST_PLUGIN);
    const size_t at = plugin_.find(kPluginExpression);
    ASSERT_NE(at, std::string::npos) << "the expression is not in the plug-in file";
    // A second occurrence would make it unclear which one the host evaluates, since only the one
    // at at_ is replaced.
    ASSERT_EQ(plugin_.find(kPluginExpression, at + 1), std::string::npos);
    at_ = at;
    apptest::WriteImageOrFail(Path("in.png"), MakeImage(12, 8, 3, false, 8));
  }
  // A copy of the plug-in whose property list carries `expression`.
  std::string PluginWith(const std::string& expression, const std::string& name) {
    std::string bytes = plugin_;
    std::string text = expression;
    // The -1 leaves out the terminating zero that sizeof counts. Keeping the length keeps
    // everything behind the text at its old offset in the file. A longer expression would be cut
    // off here.
    text.resize(sizeof kPluginExpression - 1, ' ');  // the same length, spaces after
    bytes.replace(at_, text.size(), text);
    std::filesystem::create_directory(Path(name));
    apptest::WriteText(Path(name + "/Nuvra.8bf"), bytes);
    std::filesystem::permissions(Path(name + "/Nuvra.8bf"), std::filesystem::perms::owner_all);
    return Path(name + "/Nuvra.8bf");
  }
  std::string settings_, plugin_;
  size_t at_ = 0;
};

TEST_F(EnableExpressionHost, TheHostRefusesABrokenExpressionTheSameWayEveryTime) {
  int n = 0;
  for (const ExpressionCase& c : kCases) {
    SCOPED_TRACE(c.text);
    // Each case gets a folder of its own, p0, p1 and so on, so a plug-in path is never reused with
    // other contents.
    const std::string plugin = PluginWith(c.text, std::string("p").append(std::to_string(n++)));
    std::string first;
    // Broken expressions run three times, and each message must equal that of the first run; valid
    // ones run once.
    for (int run = 0; run < (c.parses ? 1 : 3); ++run) {
      const apptest::WatchedResult r = apptest::RunHostWatched(
          {"apply", "-q", Path("in.png"), "-o", Path("out.png"), "--plugin", plugin}, dir_, settings_);
      if (!c.parses) {
        EXPECT_EQ(r.exitCode, kExitPlugin) << r.err;
        EXPECT_NE(r.err.find("cannot evaluate the enabling expression"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        if (run == 0) first = r.err;
        EXPECT_EQ(r.err, first);
      } else if (c.rgbEnabled) {
        EXPECT_EQ(r.exitCode, kExitOk) << r.err;
      } else {
        // The exit code is the same as for a broken expression, so the message is what tells the
        // two apart.
        EXPECT_EQ(r.exitCode, kExitPlugin) << r.err;
        EXPECT_NE(r.err.find("does not filter RGB images"), std::string::npos) << r.err;
      }
    }
    // Clears the output of an enabled case before the next one; remove does not mind if there is
    // no file.
    std::filesystem::remove(Path("out.png"));
  }
}

}  // namespace
