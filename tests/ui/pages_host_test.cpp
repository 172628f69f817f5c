// The page commands of the host program with the real plug-in:
// "nuvra presets-page", "nuvra dots-page" and "nuvra refresh-thumbnails",
// their pages read back with tidy and exiftool, and the reasons they give
// when a page cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "app/HostImage.h"
#include "app/ImageIo.h"
#include "settings/DotMap.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStores.h"
#include "settings/ThumbnailBlock.h"
#include "support/host_images.h"
#include "ui/pages_test_support.h"

namespace {

using pagetest::CellSequence;
using pagetest::Quote;
using pagetest::ReadText;
using pagetest::TidyErrors;

// Runs the host program as a separate process and checks what it leaves on disk. The in-process
// state inherited from PageFixture prepares presets, dots and pictures, and Host() then starts the
// program on the same settings folder, so the two sides share files and no memory. Whatever a test
// sets up must therefore be saved before Host() is called. Pages, images and rewritten settings
// files are read back afterwards, together with the exit code and the joined stdout and stderr.
class PageCommands : public pagetest::PageFixture {
 protected:
  // The dot map is a global that outlives a single test, so it is cleared on both sides of each
  // one; marks left in gDotPersistent would otherwise add cells to a later dots page.
  void SetUp() override {
    PageFixture::SetUp();
    ClearDotMap();
  }
  void TearDown() override {
    ClearDotMap();
    PageFixture::TearDown();
  }
  // The host program with its own settings folder.
  pagetest::Command Host(const std::vector<std::string>& args) {
    // The assignment in front of the command sets the variable for this one child only. Quoting
    // each argument keeps names such as "Lake & Sky.q8r" whole in the shell.
    std::string line = "NUVRA_SETTINGS_DIR=" + Quote(settings_) + " " + Quote(NUVRA_TEST_HOST);
    for (const std::string& a : args) line += " " + Quote(a);
    return pagetest::Run(line + " </dev/null");
  }
  // The centre pixel of a settings file's stored thumbnail (0..1 each).
  std::vector<float> StoredThumbnailCentre(const std::string& path) {
    // Loads the file's thumbnail into the shared thumbnailImage, replacing what was there. That
    // does no harm to later presets, because MakePreset refills the image before saving.
    const int fd = OpenUserFile(path.c_str(), false);
    EXPECT_GE(fd, 0) << path;
    bool read = false;
    ReadSettings(state_.globals.get(), fd, kReadThumbnailOnly, &read);
    EXPECT_TRUE(read) << path;
    float px[4] = {};
    ReadPixel(64, 64, &state_.globals->thumbnailImage, 0, px);
    return {px[0], px[1], px[2]};
  }
};

// A colour is near only when all three channels are within 0.03, so one channel further off is
// enough to count as a new thumbnail.
bool NearColour(const std::vector<float>& c, float r, float g, float b) {
  return std::fabs(c[0] - r) < 0.03f && std::fabs(c[1] - g) < 0.03f && std::fabs(c[2] - b) < 0.03f;
}

}  // namespace

TEST_F(PageCommands, PresetsPageListsTheFolderInTheColumnsAsked) {
  MakeFolder("p");
  for (const char* n : {"one.q8r", "two.q8r", "Lake & Sky.q8r"}) MakePreset(Path("p/") + n);
  const std::string page = Path("presets.html");
  pagetest::Command c = Host({"presets-page", Path("p"), "-o", page, "--columns", "3"});
  ASSERT_EQ(c.exitCode, 0) << c.out;
  // Three presets in three columns fill one row without fillers, followed by a spacer row of
  // three.
  EXPECT_EQ(CellSequence(ReadText(page)), "IIISSS");
  EXPECT_EQ(TidyErrors(page), "");
  EXPECT_NE(ReadText(page).find("web_images/Lake%20%26%20Sky.jpg"), std::string::npos);
  EXPECT_EQ(pagetest::ExifTags(Path("web_images/Lake & Sky.jpg"))["IPTC:Caption-Abstract"],
            "Made with Nuvra");
  // Five columns unless asked otherwise.
  c = Host({"presets-page", Path("p"), "-o", page});
  ASSERT_EQ(c.exitCode, 0) << c.out;
  // The same three presets now leave two of five places to fillers, and the spacer row grows to
  // five.
  EXPECT_EQ(CellSequence(ReadText(page)), "IIIPPSSSSS");
}

TEST_F(PageCommands, DotsPageRendersThePersistentDotsOfTheSettingsFolder) {
  // Slots count from 0 and image names from 1, so slots 1 and 6 appear as "dot 2.jpg" and "dot
  // 7.jpg". The red value differs to give the two slots different settings.
  for (int32_t n : {1, 6}) {
    state_.params->waterRed = uint16_t(n == 1 ? 65535 : 0);
    ASSERT_EQ(StoreSlot(state_.globals.get(), n), 0);
    gDotPersistent[n] = 1;
  }
  ASSERT_EQ(StoreSlot(state_.globals.get(), 3), 0);  // temporary: not listed
  // The persistent marks exist only in this process until they are saved; the host program reads
  // them from the settings folder.
  ASSERT_EQ(SaveDotMap(), 0);
  const std::string page = Path("dots.html");
  pagetest::Command c = Host({"dots-page", "-o", page});
  ASSERT_EQ(c.exitCode, 0) << c.out;
  std::string text = ReadText(page);
  // Two dots in a table of four columns: two images, two fillers and four spacer cells.
  EXPECT_EQ(CellSequence(text), "IIPPSSSS");
  EXPECT_EQ(TidyErrors(page), "");
  // The host's own 384 x 256 picture at a longer side of 256.
  EXPECT_NE(text.find("alt=\"dot 2.jpg\" width=\"256\" height=\"170\""), std::string::npos);
  auto tags = pagetest::ExifTags(Path("web_images/dot 7.jpg"));
  EXPECT_EQ(tags["File:ImageWidth"], "256");
  EXPECT_EQ(tags["IFD0:Software"], "Nuvra");
  EXPECT_EQ(tags["IPTC:Keywords"], "Nuvra");
  EXPECT_FALSE(std::filesystem::exists(Path("web_images/dot 4.jpg")));

  // A picture of the user's: a portrait one.
  HostImage portrait = testsupport::BlankHostImage(60, 90, 3, false, 8);
  // The cast wraps at 256 (i = 37 gives 259, stored as 3), which makes a varied pattern instead of
  // a flat picture.
  for (size_t i = 0; i < portrait.pixels.size(); ++i) portrait.pixels[i] = uint8_t(i * 7);
  std::string why;
  ASSERT_TRUE(WriteImageFile(Path("portrait.png"), ImageFileFormat::png, portrait, &why)) << why;
  c = Host({"dots-page", "-o", page, "--image", Path("portrait.png")});
  ASSERT_EQ(c.exitCode, 0) << c.out;
  text = ReadText(page);
  // The longer side is scaled up to 256 and the other is cut to a whole number: 60 * 256 / 90 =
  // 170.67 gives 170.
  EXPECT_NE(text.find("alt=\"dot 7.jpg\" width=\"170\" height=\"256\""), std::string::npos);
  // The first run left this image 256 wide and 170 high, so a height of 256 shows that the older
  // file was replaced.
  EXPECT_EQ(pagetest::ExifTags(Path("web_images/dot 2.jpg"))["File:ImageHeight"], "256");
}

TEST_F(PageCommands, RefreshRewritesQ9qAndQ5qFilesAndRenamesTheQ9qOnes) {
  MakeFolder("f");
  state_.params->waterGreen = 4321;
  MakePreset(Path("f/a.q9q"), 1.0f, 0.0f, 0.0f);
  MakePreset(Path("f/b.Q5Q"), 0.0f, 1.0f, 0.0f);
  MakePreset(Path("f/c.q8r"), 0.0f, 0.0f, 1.0f);
  MakePreset(Path("f/ro.q5q"), 0.0f, 1.0f, 0.0f);
  // Write permission is removed only after MakePreset has written the file.
  chmod(Path("f/ro.q5q").c_str(), 0444);
  pagetest::Run("echo not settings > " + Quote(Path("f/junk.q5q")));
  const std::string c8r = ReadText(Path("f/c.q8r")), ro = ReadText(Path("f/ro.q5q"));

  const pagetest::Command c = Host({"refresh-thumbnails", Path("f")});
  // The read-only file and the junk file are passed over without turning the run into a failure.
  ASSERT_EQ(c.exitCode, 0) << c.out;
  EXPECT_EQ(pagetest::Tree(Path("f")),
            (std::vector<std::string>{"a.q5q", "b.Q5Q", "c.q8r", "junk.q5q", "ro.q5q"}));
  // New thumbnails: renders of the host's picture, no longer one colour.
  EXPECT_FALSE(NearColour(StoredThumbnailCentre(Path("f/a.q5q")), 1, 0, 0));
  EXPECT_FALSE(NearColour(StoredThumbnailCentre(Path("f/b.Q5Q")), 0, 1, 0));
  EXPECT_TRUE(ReadText(Path("f/c.q8r")) == c8r);
  EXPECT_TRUE(ReadText(Path("f/ro.q5q")) == ro);
  EXPECT_EQ(ReadText(Path("f/junk.q5q")), "not settings\n");
  // The settings themselves are kept.
  const int fd = OpenUserFile(Path("f/a.q5q").c_str(), false);
  ASSERT_EQ(ReadSettings(state_.globals.get(), fd, kReadIntoParams, nullptr), kSettingsReadOk);
  EXPECT_EQ(state_.params->waterGreen, 4321);

  // A q9q file whose q5q name is taken is rewritten but not renamed over it.
  MakePreset(Path("f/a.q9q"), 1.0f, 0.0f, 0.0f);
  const std::string taken = ReadText(Path("f/a.q5q"));
  const pagetest::Command again = Host({"refresh-thumbnails", Path("f")});
  // The a.q5q left by the first run blocks the rename, and unlike a skipped file this is reported
  // as a failure.
  EXPECT_EQ(again.exitCode, 8) << again.out;
  EXPECT_NE(again.out.find("could not be written"), std::string::npos) << again.out;
  EXPECT_TRUE(std::filesystem::exists(Path("f/a.q9q")));
  EXPECT_FALSE(NearColour(StoredThumbnailCentre(Path("f/a.q9q")), 1, 0, 0));
}

TEST_F(PageCommands, APageThatCannotBeWrittenEndsWithItsReason) {
  MakeFolder("p");
  MakePreset(Path("p/one.q8r"));
  MakeFolder("outside");
  MakeFolder("linked");
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("linked/web_images").c_str()), 0);
  MakeFolder("locked");
  chmod(Path("locked").c_str(), 0555);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // Exit code 2 stands for unusable arguments, 3 for an input folder that is missing or is no
  // folder, and 8 for output that cannot be written.
  const Case cases[] = {
      {{"presets-page", Path("p"), "-o", Path("linked/page.html")}, 8, "could not be opened"},
      {{"dots-page", "-o", Path("linked/page.html")}, 8, "could not be opened"},
      {{"presets-page", Path("missing"), "-o", Path("page.html")}, 3, "No such file"},
      {{"presets-page", Path("p/one.q8r"), "-o", Path("page.html")}, 3, "not a folder"},
      {{"presets-page", Path("p"), "-o", Path("p")}, 8, "not a file"},
      {{"presets-page", Path("p"), "-o", Path("locked/page.html")}, 8, "cannot write into"},
      {{"presets-page", Path("p"), "-o", Path("page.html"), "--columns", "11"}, 2, "1 to 10"},
      {{"presets-page", Path("p")}, 2, "-o PAGE.html"},
      {{"dots-page", "-o", Path(std::string(300, 'x') + ".html")}, 2, "longer than 259"},
      {{"refresh-thumbnails", Path("missing")}, 3, "No such file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args[0] + " " + k.args[1]);
    // The superuser may write into any folder.
    if (geteuid() == 0 && std::strcmp(k.says, "cannot write into") == 0) continue;
    const pagetest::Command c = Host(k.args);
    EXPECT_EQ(c.exitCode, k.exitCode) << c.out;
    EXPECT_NE(c.out.find(k.says), std::string::npos) << c.out;
  }
  // The checks in the loop are EXPECTs, so a failing case still reaches this line and the folder
  // is writable again before TearDown removes it.
  chmod(Path("locked").c_str(), 0755);
  // Both commands aimed at linked/page.html must stop at the web_images link without writing
  // through it.
  EXPECT_TRUE(std::filesystem::is_empty(Path("outside")));
  if (geteuid() != 0) {
    EXPECT_TRUE(std::filesystem::is_empty(Path("locked")));
  }
  EXPECT_FALSE(std::filesystem::exists(Path("linked/page.html")));
}
