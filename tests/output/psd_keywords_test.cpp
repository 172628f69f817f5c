// The keyword list of the IPTC record: what AddKeyword refuses, and what a
// document of each depth and glue receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/GlueModeName.h"
#include "output/PsdKeywords.h"

namespace {
std::vector<std::string> Entries(const KeywordList& list) {
  std::vector<std::string> v;
  for (int32_t i = 0; i < list.count; ++i) v.emplace_back(list.entries[i]);
  return v;
}
}  // namespace

TEST(PsdKeywords, AddKeywordRefusesEmptyLongDuplicatePrefixAndOverflow) {
  KeywordList list{};
  AddKeyword(list, "High Dynamic Range");
  AddKeyword(list, "");                         // empty
  AddKeyword(list, nullptr);                    // none
  AddKeyword(list, "high");                     // an entry begins with it, in any case
  AddKeyword(list, "HIGH DYNAMIC RANGE");       // the same text in other case
  AddKeyword(list, "High Dynamic Range plus");  // longer: no entry begins with it
  AddKeyword(list, std::string(49, 'a').c_str());
  AddKeyword(list, std::string(50, 'b').c_str());  // over 49 characters
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"High Dynamic Range",
                                                     "High Dynamic Range plus",
                                                     std::string(49, 'a')}));
  for (int i = 0; i < 30; ++i) AddKeyword(list, (std::string("k") + std::to_string(i)).c_str());
  EXPECT_EQ(list.count, 19);
  EXPECT_EQ(std::string(list.entries[18]), "k15");
}

TEST(PsdKeywords, FilledByDepthAndGlue) {
  struct Case {
    int32_t bytesPerChannel, glue;
    std::vector<std::string> expected;
  };
  const std::string screen = GlueModeName(4);
  ASSERT_FALSE(screen.empty());
  const Case cases[] = {
      {1, 1, {}},
      {2, 1, {}},
      {4, 1, {"HDR", "high dynamic range"}},
      {1, 4, {screen}},
      {4, 4, {"HDR", "high dynamic range", screen}},
      {1, 0, {}},  // no name outside 1..69
  };
  for (const Case& c : cases) {
    KeywordList list{};
    AddKeyword(list, "left over from the last export");
    FillPsdKeywords(list, c.bytesPerChannel, c.glue);
    EXPECT_EQ(Entries(list), c.expected) << c.bytesPerChannel << " bytes, glue " << c.glue;
  }
}
