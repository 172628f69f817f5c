// Action files and the JSON under them, checked against the real plug-in's
// terminology.
#include <cmath>

#include "app/ActionFile.h"
#include "app/EnableExpression.h"
#include "app/Json.h"
#include "app/PluginLoader.h"
#include "app/ScriptOptions.h"
#include "app_test_support.h"
#include "platform/PluginApi.h"

namespace {

class TerminologyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plugin_ = new LoadedPlugin;
    std::string error;
    ASSERT_TRUE(LoadPlugin(NUVRA_TEST_PLUGIN, plugin_, &error)) << error;
    dictionary_ = new ScriptingDictionary;
    ASSERT_TRUE(LoadScriptingDictionary(*plugin_, dictionary_, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete dictionary_;
    delete plugin_;
  }
  ActionTerms Terms() const {
    return {dictionary_, dictionary_->FindEvent(FourCC("NVL2"), FourCC("NVL2"))};
  }
  static LoadedPlugin* plugin_;
  static ScriptingDictionary* dictionary_;
};
LoadedPlugin* TerminologyTest::plugin_ = nullptr;
ScriptingDictionary* TerminologyTest::dictionary_ = nullptr;

TEST(Json, ReportsWhereTextGoesWrong) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"{\"a\": 1,\n  \"b\": }", "line 2, column 8"},
      {"[1, 2", "line 1, column 6"},
      {"{\"a\" 1}", "expected ':'"},
      {"\"\\q\"", "bad escape"},
      {"\"\\ud800\"", "surrogate"},
      {"01", "unexpected text after the end"},
      {"[1] [2]", "after the end"},
      {"", "unexpected end"},
  };
  for (const Case& c : cases) {
    JsonValue v;
    std::string error;
    EXPECT_FALSE(ParseJson(c.text, &v, &error)) << c.text;
    EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
  }
  std::string deep(100, '[');
  JsonValue v;
  std::string error;
  EXPECT_FALSE(ParseJson(deep + std::string(100, ']'), &v, &error));
  EXPECT_NE(error.find("nesting"), std::string::npos);
}

TEST(Json, ReadsWhatItWrites) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(ParseJson("{\"s\": \"a\\u00e9\\ud83d\\ude00\\n\", \"i\": -12, \"f\": 0.1, \"e\": 1e3, "
                        "\"l\": [true, null]}",
                        &v, &error))
      << error;
  EXPECT_EQ(v.Find("s")->text, "a\xc3\xa9\xf0\x9f\x98\x80\n");
  EXPECT_TRUE(v.Find("i")->integral);
  EXPECT_EQ(v.Find("i")->integer, -12);
  EXPECT_FALSE(v.Find("e")->integral);
  EXPECT_EQ(v.Find("e")->number, 1000.0);
  JsonValue back;
  ASSERT_TRUE(ParseJson(WriteJson(v), &back, &error)) << error;
  EXPECT_EQ(back.Find("s")->text, v.Find("s")->text);
  EXPECT_EQ(back.Find("f")->number, 0.1);
  EXPECT_EQ(FormatJsonDouble(50.0), "50.0");
  EXPECT_EQ(FormatJsonDouble(0.20000000298023224), "0.20000000298023224");
}

TEST_F(TerminologyTest, TheDictionaryComesFromThePluginsOwnResource) {
  const DictionaryEvent* e = Terms().event;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->description, "Draws lying water");
  EXPECT_EQ(e->parameters.size(), 37u);
  const DictionaryParameter* glue = FindParameterByName(*e, "glue");
  ASSERT_NE(glue, nullptr);
  EXPECT_EQ(glue->key, FourCC("GLUE"));
  const DictionaryEnumeration* glty = dictionary_->FindEnumeration(glue->type);
  ASSERT_NE(glty, nullptr);
  EXPECT_EQ(glty->items.size(), 67u);
  uint32_t v = 0;
  EXPECT_TRUE(ResolveEnumValue(*glty, "Screendim", &v));
  EXPECT_EQ(v, FourCC("GL62"));
  EXPECT_TRUE(ResolveEnumValue(*glty, "GL60", &v));  // read by the plug-in, unnamed
  EXPECT_FALSE(ResolveEnumValue(*glty, "GL70", &v));
  EXPECT_FALSE(ResolveEnumValue(*glty, "GL00", &v));
  EXPECT_FALSE(ResolveEnumValue(*glty, "anterior", &v));
}

TEST_F(TerminologyTest, SettingsTakeNamesOrKeysAndRefuseWhatDoesNotFit) {
  Descriptor d;
  std::string error;
  const DictionaryEvent& e = *Terms().event;
  ASSERT_TRUE(ApplySetting("horizon float=50.5", *dictionary_, e, &d, &error)) << error;
  ASSERT_TRUE(ApplySetting("0001 = 46", *dictionary_, e, &d, &error)) << error;
  ASSERT_TRUE(ApplySetting("glue=harsh diff", *dictionary_, e, &d, &error)) << error;
  ASSERT_TRUE(ApplySetting("GLUE=GL61", *dictionary_, e, &d, &error)) << error;
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[0].key, FourCC("0019"));
  EXPECT_EQ(d.items[0].type, kDescFloat);
  EXPECT_EQ(d.items[0].number, 50.5);
  EXPECT_EQ(d.items[1].integer, 46);
  EXPECT_EQ(d.items[2].enumType, FourCC("GLty"));
  EXPECT_EQ(d.items[2].enumValue, FourCC("GL61"));

  struct Bad {
    const char* text;
    const char* reason;
  } bad[] = {
      {"no such thing=1", "unknown scripting name"}, {"water red=4.5", "whole number"},
      {"water red=", "whole number"},                {"spin=fast", "a number"},
      {"spin=inf", "a number"},                      {"glue=GL99", "GLty"},
      {"horizon float", "NAME=VALUE"},               {"water red=99999999999", "whole number"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ApplySetting(b.text, *dictionary_, e, &d, &error)) << b.text;
    EXPECT_NE(error.find(b.reason), std::string::npos) << b.text << " -> " << error;
  }
}

TEST_F(TerminologyTest, ActionFilesRoundTripEveryValueType) {
  ActionFile a;
  a.event = FourCC("NVL2");
  a.dialog = true;
  a.descriptor.items = {IntegerItem(FourCC("Vers"), 45), IntegerItem(FourCC("0001"), -3),
                        FloatItem(FourCC("0018"), 0.20000000298023224),
                        FloatItem(FourCC("0021"), -HUGE_VAL),
                        EnumeratedItem(FourCC("GLUE"), FourCC("GLty"), FourCC("GL60")),
                        TextItem(FourCC("NvPr"), kDescText, "Lake & \"Sky\".q8r"),
                        BooleanItem(FourCC("Flag"), true)};
  std::string text = WriteActionJson(a, Terms());
  EXPECT_NE(text.find("\"name\": \"Y center\""), std::string::npos) << text;
  ActionFile back;
  std::string error;
  ASSERT_TRUE(ParseActionJson(text, Terms(), &back, &error)) << error << "\n" << text;
  EXPECT_TRUE(back.dialog);
  ASSERT_EQ(back.descriptor.items.size(), a.descriptor.items.size());
  EXPECT_EQ(SerializeDescriptor(back.descriptor), SerializeDescriptor(a.descriptor));
}

// Whatever glue code the plug-in hands back is recorded and plays back, the
// ones its dictionary does not list included ("<NO>" is what it writes for a
// glue outside 1..69; it reads every code it does not know as glue 0).
TEST_F(TerminologyTest, EveryRecordedGlueCodePlaysBack) {
  for (uint32_t code : {FourCC("GL62"), FourCC("GL60"), FourCC("<NO>"), FourCC("GL99"),
                        FourCC("GL00"), 0u}) {
    ActionFile a;
    a.event = FourCC("NVL2");
    a.descriptor.items = {EnumeratedItem(FourCC("GLUE"), FourCC("GLty"), code)};
    const std::string text = WriteActionJson(a, Terms());
    ActionFile back;
    std::string error;
    ASSERT_TRUE(ParseActionJson(text, Terms(), &back, &error)) << error << "\n" << text;
    ASSERT_EQ(back.descriptor.items.size(), 1u);
    EXPECT_EQ(back.descriptor.items[0].enumValue, code) << text;
  }
}

TEST_F(TerminologyTest, HandWrittenItemsMayLeaveOutKeyOrType) {
  ActionFile a;
  std::string error;
  ASSERT_TRUE(ParseActionJson(R"({"event": "NVL2", "descriptor": [
      {"name": "horizon float", "value": 40},
      {"key": "GLUE", "value": "glow"}]})",
                              Terms(), &a, &error))
      << error;
  ASSERT_EQ(a.descriptor.items.size(), 2u);
  EXPECT_EQ(a.descriptor.items[0].key, FourCC("0019"));
  EXPECT_EQ(a.descriptor.items[0].type, kDescFloat);
  EXPECT_EQ(a.descriptor.items[0].number, 40.0);
  EXPECT_EQ(a.descriptor.items[1].enumValue, FourCC("GL64"));
}

TEST_F(TerminologyTest, BadActionsNameTheItemAndTheFault) {
  const std::string head = R"({"event": "NVL2", "descriptor": [)";
  struct Case {
    std::string text;
    const char* reason;
  } cases[] = {
      {"[]", "one JSON object"},
      {R"({"event": "NVL2"})", "\"descriptor\" must be a list"},
      {R"({"event": "XXXX", "descriptor": []})", "the plug-in plays \"NVL2\""},
      {R"({"event": "NVL2", "dialgo": true, "descriptor": []})", "unknown member \"dialgo\""},
      {head + R"({"key": "0019", "type": "float", "value": "high"}]})",
       "item 1 (\"horizon float\"): value must be a number"},
      {head + R"({"key": "0001", "type": "integer", "value": 4.5}]})", "item 1 (\"water red\"): value must be a whole"},
      {head + R"({"key": "0001", "type": "float", "value": 4}]})", "does not match the terminology's \"integer\""},
      {head + R"({"key": "0019", "name": "spin", "value": 4}]})", "does not match key \"0019\""},
      {head + R"({"key": "GLUE", "value": "screen dim"}]})", "item 1 (\"glue\"): unknown value \"screen dim\""},
      {head + R"({"key": "TOOLONG", "value": 1}]})", "four characters"},
      {head + R"({"name": "water redd", "value": 1}]})", "unknown name \"water redd\""},
      {head + R"({"key": "Abcd", "value": 1}]})", "\"type\" is missing"},
      {head + R"({"key": "0001", "value": 1}, {"key": "0001", "value": 2}]})", "item 2 (\"water red\"): key \"0001\" appears more than once"},
      {head + R"({"key": "0001", "value": 1, "colour": 2}]})", "unknown member \"colour\""},
      {head + R"(3]})", "item 1 (line 1): an item must be an object"},
      {head + R"({"key": "0001", "value": 1},)", "not valid JSON"},
  };
  for (const Case& c : cases) {
    ActionFile a;
    std::string error;
    EXPECT_FALSE(ParseActionJson(c.text, Terms(), &a, &error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << "\n -> " << error;
  }
}

TEST(EnableExpression, ThePluginsExpressionTakesItsSixModesOnly) {
  const std::string expr =
      "( in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode, Gray32Mode, "
      "RGB96Mode) ) && (PSHOP_ImageMode !=  MultichannelMode)";
  const int takes[] = {plugInModeGrayScale, plugInModeRGBColor, plugInModeGray16,
                       plugInModeRGB48,     plugInModeGray32,   plugInModeRGB96};
  for (int mode = 0; mode <= plugInModeGray32; ++mode) {
    EnableContext ctx;
    ctx.imageMode = mode;
    bool enabled = false;
    std::string error;
    ASSERT_TRUE(EvaluateEnableExpression(expr, ctx, &enabled, &error)) << error;
    EXPECT_EQ(enabled, std::find(std::begin(takes), std::end(takes), mode) != std::end(takes))
        << ModeDisplayName(mode);
  }
  bool enabled = true;
  std::string error;
  EnableContext ctx;
  ctx.imageDepth = 16;
  EXPECT_TRUE(EvaluateEnableExpression("!(PSHOP_ImageDepth == 16) || false", ctx, &enabled, &error));
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(EvaluateEnableExpression("in (PSHOP_ImageMode, PurpleMode)", ctx, &enabled, &error));
  EXPECT_NE(error.find("PurpleMode"), std::string::npos);
  EXPECT_FALSE(EvaluateEnableExpression("(RGBMode", ctx, &enabled, &error));
}

}  // namespace
