// The presets page: the table's rows and filler cells, names as addresses,
// entities and image files, the empty folder's whole page, the thumbnails'
// metadata as exiftool reads it, and stored names that try to leave the
// folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "settings/SettingsFile.h"
#include "ui/HtmlPages.h"
#include "ui/PublishPages.h"
#include "ui/pages_test_support.h"

namespace {

using pagetest::CellSequence;
using pagetest::ReadText;
using pagetest::TidyErrors;
using pagetest::Tree;

class PresetsPage : public pagetest::PageFixture {
 protected:
  PageReport Publish(const std::string& folder, const std::string& page, int32_t columns = 5) {
    return WritePresetsPage(PageHooks{}, (Path(folder) + "/").c_str(), page.c_str(), columns);
  }
};

}  // namespace

TEST_F(PresetsPage, SevenPresetsMakeTwoRowsWithFillersAndSpacerRows) {
  MakeFolder("p");
  for (int i = 1; i <= 7; ++i) MakePreset(Path("p/preset " + std::to_string(i) + ".q8r"));
  MakeFolder("p/folder.q8r");                        // a folder is skipped
  pagetest::Command c = pagetest::Run("echo hi > " + pagetest::Quote(Path("p/notes.txt")));
  ASSERT_EQ(c.exitCode, 0);
  MakePreset(Path("p/upper.Q8R"));                   // the extension in any case
  const std::string page = Path("presets.html");
  const PageReport r = Publish("p", page);
  EXPECT_EQ(r.result, kPageDone);
  EXPECT_EQ(r.cells, 8);
  EXPECT_EQ(r.imagesWritten, 8);

  // Two rows: 5 cells, then 3 and 2 fillers; a spacer row of 5 after each.
  const std::string text = ReadText(page);
  EXPECT_EQ(CellSequence(text), "IIIIISSSSSIIIPPSSSSS");
  EXPECT_TRUE(pagetest::OnlyCrLf(text));
  EXPECT_EQ(TidyErrors(page), "");
  // Every cell says 88 x 88, the framing table 94 x 95.
  size_t at = 0;
  int sized = 0;
  while ((at = text.find("width=\"88\" height=\"88\"", at)) != std::string::npos) ++sized, ++at;
  EXPECT_EQ(sized, 8);
  EXPECT_NE(text.find("<table id=\"Table_01\" width=\"94\" border=\"0\" cellspacing=\"0\" "
                      "cellpadding=\"0\" height=\"95\">"),
            std::string::npos);
  // The heading names the folder.
  EXPECT_NE(text.find("<b>Nuvra presets from " + Path("p") + "/<br>\r\n</b></font></p>"),
            std::string::npos);
  for (int i = 1; i <= 7; ++i)
    EXPECT_TRUE(std::filesystem::is_regular_file(
        Path("web_images/preset " + std::to_string(i) + ".jpg")));

  // Seven presets exactly: the second row is 2 cells and 3 fillers.
  std::filesystem::remove(Path("p/upper.Q8R"));
  ASSERT_EQ(Publish("p", page).result, kPageDone);
  EXPECT_EQ(CellSequence(ReadText(page)), "IIIIISSSSSIIPPPSSSSS");
  EXPECT_EQ(TidyErrors(page), "");
}

TEST_F(PresetsPage, NamesBecomeAddressesEntitiesAndCleanFileNames) {
  MakeFolder("p<&>\xe9");
  MakePreset(Path("p<&>\xe9/Lake & Sky.q8r"));
  MakePreset(Path("p<&>\xe9/caf\xe9.q8r"));
  MakePreset(Path("p<&>\xe9/{a}|~<\"b\">.q8r"));
  const std::string page = Path("names.html");
  ASSERT_EQ(Publish("p<&>\xe9", page).result, kPageDone);
  const std::string text = ReadText(page);
  // The heading's folder is escaped too.
  EXPECT_NE(text.find("presets from " + Path("p&lt;&amp;&gt;&eacute;/<br>")), std::string::npos);
  EXPECT_NE(text.find("<img src=\"web_images/Lake%20%26%20Sky.jpg\" alt=\"Lake &amp; Sky.jpg\" "
                      "width=\"88\" height=\"88\" border=\"0\">"),
            std::string::npos);
  EXPECT_NE(text.find("face=\"Gill Sans,Verdana,Helvetica,Arial\">Lake &amp; Sky</font>"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("web_images/Lake & Sky.jpg")));
  // 233 is &eacute; in the caption; its file name is cleaned to 137.
  EXPECT_NE(text.find(">caf&eacute;</font>"), std::string::npos);
  EXPECT_NE(text.find("src=\"web_images/caf%89.jpg\" alt=\"caf&#137;.jpg\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("web_images/caf\x89.jpg")));
  // Braces, bar and tilde as numeric entities; quotes and brackets named.
  EXPECT_NE(text.find(">&#123;a&#125;&#124;&#126;&lt;&quot;b&quot;&gt;</font>"),
            std::string::npos);
  EXPECT_NE(text.find("src=\"web_images/%7ba%7d%7c%7e%3c%22b%22%3e.jpg\""), std::string::npos);
  EXPECT_EQ(TidyErrors(page), "");
}

TEST_F(PresetsPage, AnEmptyFolderGivesTheWholePageWithAnEmptyTable) {
  MakeFolder("empty");
  const std::string page = Path("empty.html");
  const PageReport r = Publish("empty", page);
  EXPECT_EQ(r.result, kPageDone);
  EXPECT_EQ(r.cells, 0);
  const std::string expected =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n\r\n"
      "<html>\r\n<head>\r\n"
      "<meta http-equiv=\"content-type\" content=\"text/html;charset=ISO-8859-1\">\r\n"
      "<meta name=\"generator\" content=\"Corvane Labs Nuvra\"><title>Nuvra presets</title>\r\n"
      "</head>\r\n\r\n<body bgcolor=\"#ffffff\">\r\n<p><br>\r\n\r\n"
      "<font size=\"4\" color=\"000000\" face=\"Gill Sans,Verdana,Helvetica,Arial,Geneva\">"
      "<b>Nuvra presets from " +
      Path("empty") +
      "/<br>\r\n</b></font></p>"
      "<table width=\"100%\" border=\"0\" cellspacing=\"12\" cellpadding=\"0\" align=\"center\">"
      "</table><br>\r\n</body></html>";
  EXPECT_EQ(ReadText(page), expected);
  EXPECT_EQ(TidyErrors(page), "");
  EXPECT_TRUE(std::filesystem::is_directory(Path("web_images")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("web_images")));
}

TEST_F(PresetsPage, ThumbnailsCarryTheCommentExifAndIptcMetadata) {
  MakeFolder("p");
  MakePreset(Path("p/meta.q8r"), 0.9f, 0.1f, 0.1f);
  ASSERT_EQ(Publish("p", Path("meta.html")).result, kPageDone);
  const std::string jpeg = Path("web_images/meta.jpg");
  auto tags = pagetest::ExifTags(jpeg);
  EXPECT_EQ(tags["IFD0:Software"], "Nuvra");
  EXPECT_EQ(tags["IPTC:Caption-Abstract"], "Made with Nuvra");
  EXPECT_EQ(tags["IPTC:Keywords"], "Nuvra");
  EXPECT_EQ(tags["IPTC:Source"], "https://corvanelabs.example");
  EXPECT_EQ(tags["File:Comment"], "https://corvanelabs.example");
  EXPECT_EQ(tags["File:ImageWidth"], "128");
  EXPECT_EQ(tags["File:ImageHeight"], "128");
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char today[16];
  std::strftime(today, sizeof today, "%Y:%m:%d", &t);
  EXPECT_EQ(tags["IPTC:DateCreated"], today);
}

TEST_F(PresetsPage, APresetWithoutThumbnailGetsNoPictureOfAnother) {
  MakeFolder("p");
  MakePreset(Path("p/with.q8r"));
  // A settings file without a thumbnail block.
  const std::vector<uint8_t> bare = EncodeSettings(state_.globals.get(), false);
  std::ofstream(Path("p/bare.q8r"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bare.data()), std::streamsize(bare.size()));
  const PageReport r = Publish("p", Path("bare.html"));
  EXPECT_EQ(r.result, kPageDone);
  EXPECT_EQ(r.cells, 2);
  EXPECT_EQ(r.imagesWritten, 1);
  EXPECT_TRUE(std::filesystem::exists(Path("web_images/with.jpg")));
  EXPECT_FALSE(std::filesystem::exists(Path("web_images/bare.jpg")));
}

TEST_F(PresetsPage, StoredNamesNeverWriteOutsideThePageFolder) {
  MakeFolder("p");
  MakeFolder("site");
  MakeFolder("outside");
  const std::string longName(250, 'n');  // its image path is longer than 259 bytes
  const char* const hostile[] = {"..\\..\\outside\\evil.q8r", "C:\\Windows\\x.q8r",
                                 "ctl\x01\x1b\x7f.q8r",      "\xae\xaf\xe2\x8f.q8r",
                                 "victim.q8r",               " .q8r"};
  for (const char* name : hostile) MakePreset(Path("p/") + name);
  MakePreset(Path("p/") + longName + ".q8r");
  // A link in web_images that points outside is neither written through nor replaced.
  const std::string outsideFile = Path("outside/target.jpg");
  pagetest::Run("echo keep > " + pagetest::Quote(outsideFile));
  MakeFolder("site/web_images");
  ASSERT_EQ(symlink(outsideFile.c_str(), Path("site/web_images/victim.jpg").c_str()), 0);

  const std::string page = Path("site/page.html");
  const PageReport r = Publish("p", page);
  EXPECT_EQ(r.result, kPageFailed);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].find("victim.jpg: the image could not be written"), std::string::npos);
  EXPECT_EQ(r.cells, 7);
  EXPECT_EQ(r.imagesWritten, 5);  // not the link's, nor the one whose path is too long
  EXPECT_EQ(ReadText(outsideFile), "keep\n");
  EXPECT_EQ(Tree(Path("outside")), std::vector<std::string>{"target.jpg"});
  const std::vector<std::string> site = Tree(Path("site"));
  for (const std::string& f : site) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(f == "page.html" || f == "web_images" || f.rfind("web_images/", 0) == 0);
    EXPECT_EQ(f.find("/", f.find('/') + 1), std::string::npos);  // nothing deeper
  }
  EXPECT_TRUE(std::filesystem::is_symlink(Path("site/web_images/victim.jpg")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("site/web_images/.._.._outside_evil.jpg")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("site/web_images/C__Windows_x.jpg")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("site/web_images/ctl  \x7f.jpg")));
  EXPECT_EQ(TidyErrors(page), "");

  // A web_images folder that is a link to elsewhere: no page, nothing written.
  MakeFolder("site2");
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("site2/web_images").c_str()), 0);
  EXPECT_EQ(Publish("p", Path("site2/page.html")).result, kPageUnopened);
  EXPECT_EQ(Tree(Path("outside")), std::vector<std::string>{"target.jpg"});
  EXPECT_FALSE(std::filesystem::exists(Path("site2/page.html")));
  // A page name that is a link is refused too, and the link's target kept.
  MakeFolder("site3");
  ASSERT_EQ(symlink(outsideFile.c_str(), Path("site3/page.html").c_str()), 0);
  EXPECT_EQ(Publish("p", Path("site3/page.html")).result, kPageUnopened);
  EXPECT_EQ(ReadText(outsideFile), "keep\n");
  // A read-only page is not replaced, nor a read-only older image.
  MakeFolder("site4/web_images");
  pagetest::Run("echo old > " + pagetest::Quote(Path("site4/page.html")));
  chmod(Path("site4/page.html").c_str(), 0444);
  EXPECT_EQ(Publish("p", Path("site4/page.html")).result, kPageUnopened);
  EXPECT_EQ(ReadText(Path("site4/page.html")), "old\n");
  pagetest::Run("echo old > " + pagetest::Quote(Path("site4/web_images/victim.jpg")));
  chmod(Path("site4/web_images/victim.jpg").c_str(), 0444);
  const PageReport readOnly = Publish("p", Path("site4/other.html"));
  EXPECT_EQ(readOnly.result, kPageFailed);
  EXPECT_EQ(ReadText(Path("site4/web_images/victim.jpg")), "old\n");
  // Paths that name no file.
  for (const std::string& bad : {Path("site") + "/", Path("site") + "/..", std::string(300, 'x')})
    EXPECT_EQ(Publish("p", bad).result, kPageUnopened) << bad;
}
