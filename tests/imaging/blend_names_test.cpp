#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "imaging/GlueModeName.h"
#include "settings/Terminology.h"

namespace {

TEST(GlueModeNameTest, NamesTheModesAndNothingElse) {
  EXPECT_STREQ(GlueModeName(1), "normal");
  EXPECT_STREQ(GlueModeName(4), "difference");
  EXPECT_STREQ(GlueModeName(26), "hard diff");
  EXPECT_STREQ(GlueModeName(53), "frontal");
  EXPECT_STREQ(GlueModeName(60), "anterior");
  EXPECT_STREQ(GlueModeName(61), "posterior");
  EXPECT_STREQ(GlueModeName(62), "screendim");
  EXPECT_STREQ(GlueModeName(69), "contrast negate");
  for (int32_t glue : {0, 70, -1, 100, INT32_MIN, INT32_MAX}) EXPECT_STREQ(GlueModeName(glue), "") << glue;

  std::set<std::string> names;
  for (int32_t glue = 1; glue <= 69; ++glue) {
    ASSERT_NE(GlueModeName(glue), nullptr);
    EXPECT_NE(std::string(GlueModeName(glue)), "") << glue;
    names.insert(GlueModeName(glue));
  }
  EXPECT_EQ(names.size(), 69u) << "every mode has its own name";
}

// The scripting dictionary lists the modes under keys GL01..GL69 with the
// same names, except that it calls 26 "harsh diff" and has no entry for 60
// and 61 (which are still read and written as GL60 and GL61).
TEST(GlueModeNameTest, AgreesWithTheScriptingDictionary) {
  std::set<int32_t> listed;
  for (const GlueTerm& term : GlueTerminology()) {
    char key[5];
    std::snprintf(key, sizeof key, "GL%02d", term.glue);
    EXPECT_EQ(term.key, FourCC(key)) << term.glue;
    if (term.glue == 26)
      EXPECT_STREQ(term.name, "harsh diff");
    else
      EXPECT_STREQ(term.name, GlueModeName(term.glue)) << term.glue;
    listed.insert(term.glue);
  }
  for (int32_t glue = 1; glue <= 69; ++glue)
    EXPECT_EQ(listed.count(glue), glue == 60 || glue == 61 ? 0u : 1u) << glue;
}

}  // namespace
