// The memory-dots page: the dots that hold settings, each rendered offline
// with its own settings at its real size, the current settings parked and
// brought back, and a thumbnail that cannot be rendered leaving a message
// and no file.
#include <sys/stat.h>

#include <cstring>

#include "imaging/TiledImage.h"
#include "settings/DotMap.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsStores.h"
#include "ui/PublishPages.h"
#include "ui/pages_test_support.h"

namespace {

using pagetest::CellSequence;
using pagetest::ReadText;
using pagetest::TidyErrors;

class DotsPage : public pagetest::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    ClearDotMap();
  }
  void TearDown() override {
    ClearDotMap();
    PageFixture::TearDown();
  }
  // Stores dot n with a water colour of its own and marks it persistent.
  void StoreDotWithColour(int32_t n, uint16_t red, uint16_t green, uint16_t blue) {
    ParamBlock& p = *state_.params;
    ParamBlock saved;
    CopyLook(&saved, false);
    p.waterRed = red;
    p.waterGreen = green;
    p.waterBlue = blue;
    FillThumbnail(red / 65535.0f, green / 65535.0f, blue / 65535.0f);
    ASSERT_EQ(StoreSlot(state_.globals.get(), n), 0);
    gDotPersistent[n] = 1;
    CopyLook(&saved, true);
  }
};

// Dot n's image in the page's web_images folder.
std::string DotImage(const std::string& dir, int32_t number) {
  return dir + "/web_images/dot " + std::to_string(number) + ".jpg";
}

}  // namespace

TEST_F(DotsPage, DotsTwoAndSevenFillOneRowOfFour) {
  StoreDotWithColour(1, 65535, 0, 0);
  StoreDotWithColour(6, 0, 0, 65535);
  // A slot file of a temporary dot is not one that holds settings headless.
  StoreDotWithColour(3, 0, 65535, 0);
  gDotPersistent[3] = 0;
  ParamBlock& p = *state_.params;
  p.waterRed = 1234;
  p.panX = 7;
  p.renderTarget = 1;
  p.previewScale = 2;
  p.outputSizeMode = 6;
  p.lightX = 0.123456f;  // finer than the settings files keep it
  p.xCenter = 0.3333333f;
  ParamBlock before;
  std::memcpy(static_cast<void*>(&before), &p, sizeof before);

  const std::string page = Path("dots.html");
  const PageReport r = WriteDotsPage(PageHooks{}, page.c_str(), 64);
  EXPECT_EQ(r.result, kPageDone);
  EXPECT_EQ(r.cells, 2);
  EXPECT_EQ(r.imagesWritten, 2);
  const std::string text = ReadText(page);
  EXPECT_EQ(CellSequence(text), "IIPPSSSS");
  EXPECT_EQ(TidyErrors(page), "");
  EXPECT_NE(text.find("<title>Nuvra memory dots</title>"), std::string::npos);
  EXPECT_NE(text.find("<b>Nuvra images from  memory dots <br>"), std::string::npos);
  // The real size of a 96 x 64 picture at a longer side of 64.
  EXPECT_NE(text.find("<img src=\"web_images/dot%202.jpg\" alt=\"dot 2.jpg\" width=\"64\" "
                      "height=\"42\" border=\"0\">"),
            std::string::npos);
  EXPECT_NE(text.find("Arial\">dot 7</font>"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(DotImage(dir_, 4)));
  const auto tags = pagetest::ExifTags(DotImage(dir_, 2));
  EXPECT_EQ(tags.at("File:ImageWidth"), "64");
  EXPECT_EQ(tags.at("File:ImageHeight"), "42");
  EXPECT_EQ(tags.at("IFD0:Software"), "Nuvra");
  EXPECT_EQ(tags.at("IPTC:Keywords"), "Nuvra");
  // Each dot was rendered with its own settings: red and blue water.
  EXPECT_NE(ReadText(DotImage(dir_, 2)), ReadText(DotImage(dir_, 7)));

  // The settings and the view come back exactly; the current ones were
  // parked in slot 25 meanwhile. The offline size rule is left at the
  // input's size.
  EXPECT_EQ(p.outputSizeMode, 3);
  before.outputSizeMode = 3;
  EXPECT_EQ(std::memcmp(&before, &p, sizeof before), 0);
  EXPECT_EQ(p.waterRed, 1234);
  EXPECT_EQ(p.panX, 7);
  EXPECT_EQ(p.renderTarget, 1);
  EXPECT_EQ(p.previewScale, 2);
  EXPECT_TRUE(std::filesystem::exists(settings_ + "/Nuvra A memory dot 25.q8r"));
  EXPECT_EQ(state_.globals->workingBlock->offlineImage.tiles, nullptr);
}

TEST_F(DotsPage, TheDialogsDotStatesDecideWhichDotsAreListed) {
  StoreDotWithColour(0, 65535, 65535, 0);
  StoreDotWithColour(4, 0, 65535, 65535);
  PageHooks hooks;
  hooks.dotHoldsSettings = [](void*, int32_t n) { return n == 4; };
  const PageReport r = WriteDotsPage(hooks, Path("dialog.html").c_str(), 32);
  EXPECT_EQ(r.cells, 1);
  EXPECT_TRUE(std::filesystem::exists(DotImage(dir_, 5)));
  EXPECT_FALSE(std::filesystem::exists(DotImage(dir_, 1)));
}

namespace {
void* RefuseAll(size_t) { return nullptr; }
void Release(void* p) { std::free(p); }
}  // namespace

TEST_F(DotsPage, AThumbnailThatCannotBeRenderedLeavesAMessageAndNoFile) {
  StoreDotWithColour(1, 65535, 0, 0);
  StoreDotWithColour(2, 0, 65535, 0);
  std::vector<std::string> messages;
  PageHooks hooks;
  hooks.context = &messages;
  hooks.report = [](void* context, const char* message) {
    static_cast<std::vector<std::string>*>(context)->push_back(message);
  };
  const ImageAllocator refusing{RefuseAll, Release};
  SetImageAllocator(&refusing);
  const std::string page = Path("nomemory.html");
  const PageReport r = WriteDotsPage(hooks, page.c_str(), 64);
  SetImageAllocator(nullptr);

  EXPECT_EQ(r.result, kPageRenderFailed);
  EXPECT_EQ(r.imagesWritten, 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("dot 2: the thumbnail could not be rendered (no memory"),
            std::string::npos)
      << messages[0];
  EXPECT_EQ(r.problems, messages);
  // No image file, not even a part of one; the page is still whole.
  EXPECT_TRUE(std::filesystem::is_empty(Path("web_images")));
  EXPECT_EQ(CellSequence(ReadText(page)), "IIPPSSSS");
  // The cells keep the size the pictures would have had.
  EXPECT_NE(ReadText(page).find("alt=\"dot 3.jpg\" width=\"64\" height=\"42\""),
            std::string::npos);
  EXPECT_EQ(TidyErrors(page), "");

}

namespace {
int32_t gBudget = 0;  // allocations the counting allocator still grants
void* Counted(size_t bytes) {
  if (gBudget <= 0) return nullptr;
  --gBudget;
  return std::calloc(1, bytes);
}
}  // namespace

TEST_F(DotsPage, EveryAllocationThatFailsGivesAWholeImageOrNone) {
  // Refuses every allocation after the first n, for n = 0, 1, ... until the
  // render goes through: the offline image, the copy it renders from, the
  // parked thumbnail and the rest may each be the one that fails.
  StoreDotWithColour(1, 65535, 0, 0);
  const ImageAllocator counting{Counted, Release};
  const std::string page = Path("budget.html"), image = DotImage(dir_, 2);
  int32_t failures = 0;
  for (int32_t n = 0; n < 500; ++n) {
    SCOPED_TRACE(n);
    std::filesystem::remove(image);
    gBudget = n;
    SetImageAllocator(&counting);
    const PageReport r = WriteDotsPage(PageHooks{}, page.c_str(), 64);
    SetImageAllocator(nullptr);
    EXPECT_EQ(CellSequence(ReadText(page)), "IPPPSSSS");
    if (r.result == kPageDone) {
      EXPECT_TRUE(std::filesystem::is_regular_file(image));
      EXPECT_EQ(pagetest::ExifTags(image).at("File:ImageWidth"), "64");
      break;
    }
    ++failures;
    EXPECT_EQ(r.result, kPageRenderFailed);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find("could not be rendered"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_EQ(pagetest::Tree(Path("web_images")).size(), 0u);
  }
  EXPECT_GT(failures, 2);
  EXPECT_EQ(state_.globals->workingBlock->offlineSource, nullptr);
}
