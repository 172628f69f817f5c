/*
 * Decodes the plug-in's property list and checks the fields the decoder extracts, then feeds the
 * decoder damaged copies. The first test reads the list as a registered resource, the second takes
 * the raw bytes so that it can cut and alter them.
 */
#include <gtest/gtest.h>

#include "platform/common/PropertyList.h"
#include "resources/Resources.h"

namespace {

TEST(PropertyListTest, NuvraListSurvivesEncodingAndCarriesItsProperties) {
  const PluginResource* r = FindResource(FourCC("PiPL"), 16000);
  ASSERT_NE(r, nullptr);
  PropertyListInfo info;
  std::string error;
  ASSERT_TRUE(DecodePropertyList(r->data, r->size, &info, &error)) << error;
  EXPECT_EQ(FourCCString(info.kind), "8BFM");
  EXPECT_EQ(info.name, "Nuvra 2...");
  EXPECT_EQ(info.category, "Corvane Labs");
  EXPECT_EQ(info.entryPoint, "PluginMain");
  EXPECT_EQ(info.versionMajor, 4);
  EXPECT_EQ(info.versionMinor, 0);
  EXPECT_EQ(FourCCString(info.terminologyClass), "NVL2");
  EXPECT_EQ(FourCCString(info.terminologyEvent), "NVL2");
  EXPECT_EQ(info.terminologyId, 16000);
  EXPECT_EQ(info.terminologyScope, "Corvane Labs Nuvra 2");
  EXPECT_NE(info.enableInfo.find("MultichannelMode"), std::string::npos);
  // Modes are a bit set indexed by mode number, hence the shift.
  EXPECT_TRUE(info.supportedModes & (1 << plugInModeRGBColor));
  EXPECT_TRUE(info.supportedModes & (1 << plugInModeGrayScale));
  ASSERT_TRUE(info.hasFilterCases);
  for (const FilterCaseInfo& c : info.filterCases) {
    EXPECT_EQ(c.inputHandling, inStraightData);
    EXPECT_EQ(c.outputHandling, outStraightData);
    EXPECT_EQ(c.flags1 & 1, 1);
  }
}

TEST(PropertyListTest, MalformedListsAreRejected) {
  std::vector<uint8_t> bytes = NuvraPropertyListBytes();
  PropertyListInfo info;
  std::string error;
  // The cuts run from an empty list to one lacking only its last byte; each must fail and leave a
  // message in error.
  for (size_t cut : {size_t(0), size_t(3), size_t(10), bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(DecodePropertyList(bytes.data(), cut, &info, &error)) << "cut at " << cut;
    EXPECT_FALSE(error.empty());
  }
  std::vector<uint8_t> huge = bytes;
  huge[6 + 12] = 0xFF;  // first property's length runs past the end
  huge[6 + 13] = 0xFF;
  EXPECT_FALSE(DecodePropertyList(huge.data(), huge.size(), &info, &error));
  // A null pointer must be refused even when the size claims 100 bytes.
  EXPECT_FALSE(DecodePropertyList(nullptr, 100, &info, &error));
}

}  // namespace
