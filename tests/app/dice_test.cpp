// `nuvra apply --dice SEED`: the dialog's random settings from the command
// line. The same seed gives the same look and the same image; the look lies
// in the ranges the dice draws from; what was drawn is kept by --record.
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "app/Json.h"
#include "app/ResultCodes.h"
#include "app_test_support.h"

namespace {

// Runs the real apply command on one 24 by 18 RGB image of 8 bits and judges it by exit code,
// error text and the files it leaves. Tests pass their own options through Apply, which adds the
// shared ones. Recorded turns a recorded JSON file into numbers by name for the range checks,
// while the repeat and replay tests compare whole files as text. SetUp has to come first, since it
// makes the input and points the settings at a folder of the fixture's own.
class DiceCommand : public testsupport::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    UseSettingsDir(Path("store"));
    apptest::WriteImageOrFail(Path("in.png"), apptest::MakeImage(24, 18, 3, false, 8));
  }
  // The shared words go in front, so {"--dice", "1"} runs as apply --quiet in.png --dice 1. The
  // list is taken by value, which lets the insert change it freely.
  apptest::HostResult Apply(std::vector<std::string> args) {
    args.insert(args.begin(), {"apply", "--quiet", Path("in.png")});
    return apptest::RunHost(args, dir_);
  }
  // The recorded descriptor's values by name.
  std::map<std::string, double> Recorded(const std::string& file) {
    JsonValue root;
    std::string error;
    // An ASSERT cannot be used in a function that returns a value, so a parse error is only noted
    // here and the function carries on.
    EXPECT_TRUE(ParseJson(apptest::ReadText(Path(file)), &root, &error)) << error;
    std::map<std::string, double> values;
    if (const JsonValue* items = root.Find("descriptor"))
      for (const JsonValue& item : items->items) {
        const JsonValue* name = item.Find("name");
        const JsonValue* value = item.Find("value");
        // Entries without a name or without a numeric value are skipped, so they show up later as
        // a missing name. If a name came twice, the last value would win.
        if (name && value && value->kind == JsonValue::Kind::number) values[name->text] = value->number;
      }
    return values;
  }
};

TEST_F(DiceCommand, TheSameSeedGivesTheSameLookAndImageAndOtherSeedsOthers) {
  std::set<std::string> looks;
  // 4294967295 is the largest unsigned 32-bit number; one more is refused in the usage test below.
  for (const char* seed : {"1", "2", "4294967295"}) {
    SCOPED_TRACE(seed);
    for (const char* run : {"a", "b"}) {
      const std::string out = std::string(run) + seed + ".png", act = std::string(run) + seed + ".json";
      apptest::HostResult r = Apply({"-o", Path(out), "--dice", seed, "--record", Path(act)});
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string a = std::string("a") + seed, b = std::string("b") + seed;
    EXPECT_EQ(apptest::ReadText(Path(a + ".png")), apptest::ReadText(Path(b + ".png")));
    EXPECT_EQ(apptest::ReadText(Path(a + ".json")), apptest::ReadText(Path(b + ".json")));
    looks.insert(apptest::ReadText(Path(a + ".json")));
  }
  // The set drops duplicates, so two seeds with the same record would leave fewer than three
  // entries.
  EXPECT_EQ(looks.size(), 3u);
}

TEST_F(DiceCommand, TheLookIsDrawnFromTheDiceRangesAfterTheOtherValues) {
  struct Range {
    const char* name;
    double lo, hi;
  };
  // Both water styles' ranges (the ripple style draws some of them again).
  const Range ranges[] = {{"waviness float", 10, 70},   {"complexity float", 0, 90},
                          {"brilliance float", 20, 80}, {"blur float", 0, 51.2},
                          {"perspective float", 20, 80}, {"altitude float", 1, 90},
                          {"size float", 20, 100},      {"height float", 0, 60},
                          {"undulation float", 3, 80},  {"random seed", 0, 2047}};
  for (const char* style : {"0", "1", "2"}) {
    SCOPED_TRACE(style);
    for (int seed = 10; seed < 16; ++seed) {
      const std::string act = "s" + std::string(style) + "-" + std::to_string(seed) + ".json";
      // Horizon and style are the user's; waviness is the dice's.
      apptest::HostResult r =
          Apply({"-o", Path("out.png"), "--set", "horizon float=37", "--set", "waviness float=5",
                 "--set", std::string("water style=") + style, "--dice", std::to_string(seed),
                 "--record", Path(act)});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      std::map<std::string, double> v = Recorded(act);
      // A value given with --set survives the dice when the dice do not draw it.
      EXPECT_EQ(v["horizon float"], 37.0);
      EXPECT_EQ(v["water style"], std::atof(style));
      // Waviness was set to 5, below its range of 10 to 70, so a dice run that left it alone fails
      // the lower bound.
      for (const Range& range : ranges) {
        // Checked before any v[...] below, because that operator inserts 0 for a missing name, and
        // 0 would pass for ranges that start at 0, such as height.
        ASSERT_EQ(v.count(range.name), 1u) << range.name;
        EXPECT_GE(v[range.name], range.lo) << range.name;
        EXPECT_LE(v[range.name], range.hi) << range.name;
        // Whole numbers, except the ripple style's blur.
        if (std::string(range.name) != "blur float" || std::string(style) != "2") {
          EXPECT_EQ(v[range.name], std::floor(v[range.name])) << range.name;
        }
      }
    }
  }
}

TEST_F(DiceCommand, ARecordedDiceActionReplaysAsItWasRecorded) {
  ASSERT_EQ(Apply({"-o", Path("a.png"), "--dice", "77", "--record", Path("a.json")}).exitCode, 0);
  // No --dice here: the drawn values have to come out of a.json alone, and recording them again
  // must give the same text.
  apptest::HostResult r = Apply({"-o", Path("b.png"), "--replay", Path("a.json"), "--record", Path("b.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(apptest::ReadText(Path("a.json")), apptest::ReadText(Path("b.json")));
}

TEST_F(DiceCommand, ASeedThatIsNotAWhole32BitNumberIsAUsageError) {
  // Several of these would pass a lenient parser: strtoul skips the space in " 5", takes a sign
  // and stops quietly at the x of "12x". 4294967296 is one past the 32-bit range.
  for (const char* seed : {"-1", "4294967296", "12x", "", " 5", "+5", "0x10"}) {
    SCOPED_TRACE(seed);
    apptest::HostResult r = Apply({"-o", Path("out.png"), "--dice", seed});
    EXPECT_EQ(r.exitCode, kExitUsage);
    EXPECT_NE(r.err.find("--dice"), std::string::npos) << r.err;
    // The refusal has to come before any output is written.
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
  }
  // The seed is valid here; it is the combination with --no-descriptor that is refused.
  apptest::HostResult r = Apply({"-o", Path("out.png"), "--dice", "3", "--no-descriptor"});
  EXPECT_EQ(r.exitCode, kExitUsage);
  EXPECT_NE(r.err.find("--dice"), std::string::npos) << r.err;
}

}  // namespace
