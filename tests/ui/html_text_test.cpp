// The three text transformations of the pages, byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "ui/HtmlPages.h"

namespace {

// The value is narrowed to one raw char, so 233 becomes the single byte 0xE9 and not a two-byte
// UTF-8 sequence.
std::string Byte(int b) { return std::string(1, char(b)); }

}  // namespace

TEST(HtmlText, EntityEscapingSinglesOutMarkupBracesAndEveryHighByte) {
  struct Case {
    int byte;
    const char* written;
  };
  // The rows sit on both sides of each boundary: 122 is kept but 123 becomes a number, 159 is
  // still a number but 160 has a name. Control bytes such as 1 and tab pass through unchanged.
  const Case cases[] = {
      {'"', "&quot;"},  {'&', "&amp;"},    {'<', "&lt;"},     {'>', "&gt;"},
      {123, "&#123;"},  {124, "&#124;"},   {125, "&#125;"},   {126, "&#126;"},
      {127, "&#127;"},  {128, "&#128;"},   {159, "&#159;"},   {160, "&nbsp;"},
      {161, "&iexcl;"}, {169, "&copy;"},   {191, "&iquest;"}, {192, "&Agrave;"},
      {198, "&AElig;"}, {215, "&times;"},  {223, "&szlig;"},  {233, "&eacute;"},
      {247, "&divide;"}, {254, "&thorn;"}, {255, "&yuml;"},   {'A', "A"},
      {' ', " "},       {'\'', "'"},       {'/', "/"},        {'%', "%"},
      {122, "z"},       {1, "\x01"},       {'\t', "\t"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeEntities(Byte(c.byte)), c.written) << c.byte;
  // A zero byte writes nothing; the rest of the text is kept.
  EXPECT_EQ(EscapeEntities(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(EscapeEntities("Lake & Sky"), "Lake &amp; Sky");
  // Every byte from 160 on has a named entity of its own.
  for (int b = 160; b < 256; ++b) {
    const std::string e = EscapeEntities(Byte(b));
    EXPECT_EQ(e.front(), '&');
    EXPECT_EQ(e.back(), ';');
    EXPECT_EQ(e.find('#'), std::string::npos) << b;
    // Comparing with each lower byte catches two bytes that share one entity by a slip in a table.
    for (int other = 160; other < b; ++other) EXPECT_NE(e, EscapeEntities(Byte(other)));
  }
}

TEST(HtmlText, AddressEscapingKeepsOnlyLettersAndDigits) {
  EXPECT_EQ(EscapeAddress("Lake & Sky"), "Lake%20%26%20Sky");
  EXPECT_EQ(EscapeAddress("AZaz09"), "AZaz09");
  // The hex digits are lower case, and '/' is escaped too, so this suits a single name within an
  // address and not a whole path.
  EXPECT_EQ(EscapeAddress("a.b-c_d/e"), "a%2eb%2dc%5fd%2fe");
  // Byte 1 must keep its leading zero, and a high byte must not be sign-extended into more than
  // two digits.
  EXPECT_EQ(EscapeAddress(Byte(0xff) + Byte(0x80) + Byte(1)), "%ff%80%01");
}

TEST(HtmlText, FileNameCleaningLeavesNoSeparatorsControlsOrHighBytes) {
  EXPECT_EQ(CleanFileName("a\\b/c:d"), "a_b_c_d");
  // Bytes 1, 31 and the newline turn into one space each, which makes the three spaces.
  EXPECT_EQ(CleanFileName("x" + Byte(1) + Byte(31) + "\ny"), "x   y");
  // Above 127: (byte & 127) + 32, and a point that comes out is '_'.
  EXPECT_EQ(CleanFileName(Byte(233)), Byte((233 & 127) + 32));
  EXPECT_EQ(CleanFileName(Byte(142)), "_");   // 142 & 127 = 14, + 32 = '.'
  EXPECT_EQ(CleanFileName(Byte(0xdc)), "|");  // 220 & 127 = 92 ('\'), + 32 = '|'
  EXPECT_EQ(CleanFileName(Byte(0x8f)), "_");  // 143 & 127 = 15, + 32 = '/'
  // Points already in the name stay; only the slashes become '_', so one file name is left instead
  // of a path.
  EXPECT_EQ(CleanFileName("../../etc/passwd"), ".._.._etc_passwd");
  EXPECT_EQ(CleanFileName("Lake & Sky.jpg"), "Lake & Sky.jpg");
}

TEST(HtmlText, FileNamePartsAndPoints) {
  EXPECT_EQ(FileNamePart("/a/b/Lake.q8r"), "Lake.q8r");
  EXPECT_EQ(FileNamePart("Lake.q8r"), "Lake.q8r");
  EXPECT_EQ(CutAtLastPoint("a.b.q8r"), "a.b");
  EXPECT_EQ(CutAtLastPoint("plain"), "plain");
  // A name that is nothing but an extension comes out empty.
  EXPECT_EQ(CutAtLastPoint(".q8r"), "");
}
