// WritePsdFile and WritePsd over a working state of their own: what ends up
// in the file, what happens to an existing file, and the failures (a path
// that cannot be opened, a full disk, an image that cannot be allocated, a
// document too large for the format). The layer is not rendered here
// (outputSizeMode 0); the offline image is the empty image the writer makes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/GlueModeName.h"
#include "imaging/JpegMetadata.h"
#include "imaging/TiledImage.h"
#include "output/PsdExport.h"
#include "output/PsdProgress.h"
#include "output/PsdSections.h"
#include "output/PsdWriter.h"
#include "output/psd_test_reader.h"
#include "settings/ParamBlock.h"
#include "support/scratch_folders.h"

namespace {

// Drives the document writer from the global state down to the bytes on disk and reads the result
// back with ParsePsd. The fixture hangs a filter record, a parameter block and a working block on
// gFilterRecord, gParams and gGlobals before a test and takes them off afterwards. A typical test
// sets the host mode and the size, calls WritePsdFile with a Record, then checks the return code,
// the file and the globals. PsdWriterFolder adds a scratch folder in which leftovers show. The
// fixture does not reset gPsdDialogs, so a test that installs hooks has to remove them itself.
std::string TempPath(const char* name) {
  return testing::TempDir() + "nuvra_psdw_" + std::to_string(getpid()) + "_" + name;
}

// A failed ASSERT returns from this helper alone and not from the test that called it; the macro
// also needs the helper to return void.
void WriteBytes(const std::string& path, size_t count, uint8_t value) {
  std::vector<uint8_t> bytes(count, value);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

PsdFileRecord Record(const std::string& path) {
  PsdFileRecord r{};
  // Fills the unused bytes with something other than zero, so the tests do not quietly depend on
  // them being clear.
  std::memset(r.unused, 0x5A, sizeof r.unused);
  // Copies at most one byte less than the field holds. The record was zeroed above, so a path that
  // is too long is cut but still ends in a zero.
  std::strncpy(r.path, path.c_str(), sizeof r.path - 1);
  return r;
}

// A locked host profile handle: the handle is the bytes themselves.
Ptr LockProfile(Handle h, Boolean) { return reinterpret_cast<Ptr>(h); }
// Counts across tests, so a test sets it to 0 before it looks at the number.
int gUnlocks = 0;
void UnlockProfile(Handle) { ++gUnlocks; }

class PsdWriter : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&record_, 0, sizeof record_);
    record_.imageMode = plugInModeRGBColor;
    record_.depth = 8;
    // The order is top, left, bottom, right: this is 100 wide and 50 high, the size the tests
    // expect in the file.
    record_.filterRect = {0, 0, 50, 100};
    // The twelve numbers of the three rectangles all differ, so a swapped side or a swapped
    // rectangle shows in the checks.
    record_.inRect = {1, 2, 3, 4};
    record_.outRect = {5, 6, 7, 8};
    record_.maskRect = {9, 10, 11, 12};
    handleProcs_.lockProc = LockProfile;
    handleProcs_.unlockProc = UnlockProfile;
    record_.handleProcs = &handleProcs_;
    // The three blocks are zeroed raw memory without constructors, which is why TearDown gives
    // them back with free.
    params_ = static_cast<ParamBlock*>(std::calloc(1, sizeof(ParamBlock)));
    globals_ = static_cast<PluginGlobals*>(std::calloc(1, sizeof(PluginGlobals)));
    block_ = static_cast<WorkingBlock*>(std::calloc(1, sizeof(WorkingBlock)));
    // Comes before the assignments below, which would otherwise be overwritten by the defaults.
    ResetParamBlock(*params_);
    params_->glue = 1;
    params_->outputSizeMode = 0;  // the layer is not rendered
    params_->renderTarget = 0;
    // Values other than zero, so that a view state that was cleared and not put back can be told
    // from one that was restored.
    params_->previewScale = 3;
    params_->panX = 11;
    params_->panY = -7;
    globals_->workingBlock = block_;
    globals_->offlineRect = {0, 0, 50, 100};
    gFilterRecord = &record_;
    gParams = params_;
    gGlobals = globals_;
  }
  void TearDown() override {
    // The global pointers are cleared before the memory behind them is freed, so none of them
    // dangles between tests.
    gFilterRecord = nullptr;
    gParams = nullptr;
    gGlobals = nullptr;
    // Two tests install an allocator that is a local variable of the test body; it must not stay
    // installed for the next test.
    SetImageAllocator(nullptr);
    std::free(block_);
    std::free(globals_);
    std::free(params_);
  }

  FilterRecord record_;
  HandleProcs handleProcs_{};
  ParamBlock* params_ = nullptr;
  PluginGlobals* globals_ = nullptr;
  WorkingBlock* block_ = nullptr;
};

TEST_F(PsdWriter, WritesTheDocumentAndLeavesTheViewStateAsItWas) {
  const std::string path = TempPath("doc.psd");
  EXPECT_EQ(WritePsdFile(Record(path)), 0);
  const psdtest::Document d = psdtest::ParsePsd(psdtest::ReadBytes(path));
  // Removed before the first ASSERT, so that a document that does not parse leaves no file in the
  // temporary folder.
  std::remove(path.c_str());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 100u);
  EXPECT_EQ(d.height, 50u);
  EXPECT_EQ(d.depth, 8);
  ASSERT_EQ(d.layers.size(), 1u);
  // The empty offline image is transparent: the composite is the checkerboard.
  EXPECT_EQ(d.merged[0], 255);
  // At one byte per sample, index 8 is the ninth sample of the first row, where the checkerboard
  // has gone from 255 to 204.
  EXPECT_EQ(d.merged[8], 204);
  // The maker's address, the Exif structure and no profile.
  ASSERT_NE(d.FindResource(0x040B), nullptr);
  EXPECT_EQ(std::string(d.FindResource(0x040B)->data.begin(), d.FindResource(0x040B)->data.end()),
            kMakerWebAddress);
  ASSERT_NE(d.FindResource(0x0422), nullptr);
  EXPECT_EQ(d.FindResource(0x0422)->size, 32u);
  EXPECT_EQ(d.FindResource(0x040F), nullptr);

  EXPECT_EQ(params_->panX, 11);
  EXPECT_EQ(params_->panY, -7);
  EXPECT_EQ(params_->renderTarget, 0);
  EXPECT_EQ(params_->previewScale, 3);
  // A different side is read from each rectangle set in SetUp: the second number of inRect, the
  // third of outRect and the fourth of maskRect.
  EXPECT_EQ(GetInRect().left, 2);
  EXPECT_EQ(GetOutRect().bottom, 7);
  EXPECT_EQ(GetMaskRect().right, 12);
  EXPECT_EQ(globals_->psdLayerTotal, 1);
  EXPECT_EQ(globals_->psdLayersDone, 1);
  EXPECT_EQ(block_->offlineImage.tiles, nullptr);  // tiles only while writing
}

TEST_F(PsdWriter, HdrKeywordsGlueNameAndTheHostProfileGoIntoTheResources) {
  record_.imageMode = plugInModeRGB96;
  record_.depth = 32;
  params_->glue = 4;
  static const uint8_t profile[5] = {1, 2, 3, 4, 5};
  record_.iCCprofileData = reinterpret_cast<Handle>(const_cast<uint8_t*>(profile));
  record_.iCCprofileSize = 5;
  gUnlocks = 0;
  const std::string path = TempPath("hdr.psd");
  EXPECT_EQ(WritePsdFile(Record(path)), 0);
  // The profile is locked through the host's handle procedures, and one unlock has to follow even
  // though the handle here is plain static memory.
  EXPECT_EQ(gUnlocks, 1);
  const psdtest::Document d = psdtest::ParsePsd(psdtest::ReadBytes(path));
  std::remove(path.c_str());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.depth, 32);
  ASSERT_NE(d.FindResource(0x040F), nullptr);
  EXPECT_EQ(d.FindResource(0x040F)->data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  const psdtest::Resource* iptc = d.FindResource(0x0404);
  ASSERT_NE(iptc, nullptr);
  EXPECT_EQ(iptc->size % 2, 0u);
  const std::string text(iptc->data.begin(), iptc->data.end());
  // The record's own keyword comes first, then the list in order.
  const size_t own = text.find("Nuvra", text.find("Made with Nuvra") + 15);
  // The explicit length of 8 is needed because the fourth byte is zero and would end a plain C
  // string. The two bytes before the text are its length, high byte first: 0x0003 for HDR, and
  // 0x0012, that is 18, for the next keyword.
  const size_t hdr = text.find(std::string("\x1c\x02\x19\x00\x03HDR", 8));
  const size_t range = text.find(std::string("\x1c\x02\x19\x00\x12high dynamic range", 23));
  const std::string glue = GlueModeName(4);
  // The literal supplies the high length byte as zero and glue.size() the low one, which suits
  // names shorter than 256 characters.
  const size_t name = text.find(std::string("\x1c\x02\x19\x00", 4) + char(glue.size()) + glue);
  EXPECT_NE(own, std::string::npos);
  ASSERT_NE(hdr, std::string::npos);
  ASSERT_NE(range, std::string::npos);
  ASSERT_NE(name, std::string::npos);
  EXPECT_LT(own, hdr);
  EXPECT_LT(hdr, range);
  EXPECT_LT(range, name);
}

TEST_F(PsdWriter, AShorterDocumentReplacingALongerFileLeavesNoOldBytes) {
  const std::string path = TempPath("shorter.psd");
  WriteBytes(path, 200000, 0xAB);
  EXPECT_EQ(WritePsdFile(Record(path)), 0);
  const std::vector<uint8_t> bytes = psdtest::ReadBytes(path);
  std::remove(path.c_str());
  const psdtest::Document d = psdtest::ParsePsd(bytes);
  ASSERT_TRUE(d.ok) << d.error;
  // The merged image ends the file exactly.
  EXPECT_EQ(d.merged.size(), 3u * 100u * 50u);
  EXPECT_LT(bytes.size(), 200000u);
  EXPECT_NE(bytes.back(), 0xAB);
}

TEST_F(PsdWriter, APathThatCannotBeOpenedWritesNothing) {
  const std::string dir = TempPath("no-such-folder");
  EXPECT_EQ(WritePsdFile(Record(dir + "/x.psd")), kPsdWriteFailed);
  // The missing parent folder is not created on the way to the failure.
  EXPECT_FALSE(Exists(dir));
  EXPECT_EQ(WritePsdFile(Record("")), kPsdWriteFailed);
  EXPECT_EQ(params_->renderTarget, 0);
  EXPECT_EQ(params_->previewScale, 3);
}

TEST_F(PsdWriter, AFullDiskIsAnErrorNotASuccess) {
  // On Linux this device opens normally and fails each write with "no space left", so the error
  // appears after a successful open. Systems without it skip the test.
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(WritePsdFile(Record("/dev/full")), kPsdWriteFailed);
  // Every section writer reports its own failed writes.
  PsdFile file;
  ASSERT_TRUE(OpenPsdFile("/dev/full", file));
  const PsdOptions o{4, 1, 100, 50, 0, 1};
  EXPECT_EQ(WritePsdHeader(file, o), kPsdWriteFailed);
  EXPECT_EQ(WriteColourModeData(file, o), kPsdWriteFailed);
  // Finishing has to report the failure as well, since buffered bytes may reach the device no
  // earlier than this.
  EXPECT_EQ(FinishPsdFile(file), kPsdWriteFailed);
  EXPECT_EQ(block_->offlineImage.tiles, nullptr);
}

// A folder of its own, so that a temporary left beside the document shows.
class PsdWriterFolder : public PsdWriter {
 protected:
  // The override replaces the base version, so it calls it by hand: state first, then the folder.
  // TearDown undoes them in the reverse order.
  void SetUp() override {
    PsdWriter::SetUp();
    dir_ = testsupport::MakeScratchFolder("psd-folder");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    testsupport::RemoveFolder(dir_);
    PsdWriter::TearDown();
  }
  std::vector<std::string> Entries() const { return testsupport::FolderEntries(dir_); }
  std::string dir_;
};

TEST_F(PsdWriterFolder, AWriteThatFailsHalfwayLeavesTheOldDocumentWholeAndNoTemporary) {
  const std::string path = dir_ + "/doc.psd";
  WriteBytes(path, 1000, 0xAB);
  // The document (about 35 KB) outgrows a file size limit of 10 KB.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Lowers the soft limit and leaves the hard one alone, so the process is allowed to raise it
  // again afterwards.
  small.rlim_cur = 10000;
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write itself fails and the writer gets to handle the error.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t result = WritePsdFile(Record(path));
  // The limit holds for the whole process, so it is lifted before the checks, which may write
  // output of their own.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, kPsdWriteFailed);
  EXPECT_EQ(psdtest::ReadBytes(path), std::vector<uint8_t>(1000, 0xAB));
  EXPECT_EQ(Entries(), std::vector<std::string>{"doc.psd"});
  // Nor is a document that cannot be opened: a folder in its place.
  EXPECT_EQ(WritePsdFile(Record(dir_)), kPsdWriteFailed);
  EXPECT_EQ(Entries(), std::vector<std::string>{"doc.psd"});
}

TEST_F(PsdWriterFolder, TheFinishedDocumentTakesThePlaceOfTheOldFileWhole) {
  const std::string path = dir_ + "/doc.psd";
  WriteBytes(path, 200000, 0xAB);
  // A mode unlike the expected one: if the old file were kept and rewritten, the check at the end
  // would see 0600.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // A reader that holds the old file (here a second name) keeps it whole:
  // the old bytes are never written over.
  ASSERT_EQ(link(path.c_str(), (dir_ + "/reader").c_str()), 0);
  // Fixes the mask so the result does not depend on who runs the test: 0666 without the bits of
  // 022 is 0644.
  const mode_t previous = umask(022);
  const int32_t result = WritePsdFile(Record(path));
  umask(previous);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(psdtest::ReadBytes(dir_ + "/reader"), std::vector<uint8_t>(200000, 0xAB));
  const psdtest::Document d = psdtest::ParsePsd(psdtest::ReadBytes(path));
  ASSERT_TRUE(d.ok) << d.error;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // a new file's mode, not the temporary's 0600
  EXPECT_EQ(Entries(), (std::vector<std::string>{"doc.psd", "reader"}));
}

// Refuses every allocation of more than 1 MB; the image store asks for its
// tiles (4 MB at 32 bits) one by one.
void* SmallOnly(size_t bytes) { return bytes > (1u << 20) ? nullptr : std::calloc(1, bytes); }

TEST_F(PsdWriter, AnOfflineImageThatCannotBeAllocatedLeavesTheFileAsItWas) {
  record_.imageMode = plugInModeRGB96;
  record_.depth = 32;
  params_->outputSizeMode = 6;  // 30000 x 30000 at 32 bits: 14 GB
  params_->psdWidth = 30000;
  params_->psdHeight = 30000;
  // SmallOnly hands out calloc memory, so plain free is its match. A tile of 512 x 512 pixels with
  // four 4-byte channels is 4194304 bytes and is refused.
  const ImageAllocator allocator{SmallOnly, std::free};
  SetImageAllocator(&allocator);
  const std::string existing = TempPath("existing.psd");
  WriteBytes(existing, 1000, 0xCD);
  // The image has to be allocated before the target is touched, or the 1000 old bytes would be
  // lost to a document that cannot be made.
  EXPECT_EQ(WritePsdFile(Record(existing)), kPsdNoImage);
  const std::vector<uint8_t> bytes = psdtest::ReadBytes(existing);
  std::remove(existing.c_str());
  EXPECT_EQ(bytes, std::vector<uint8_t>(1000, 0xCD));
  // A file that did not exist is not left behind empty.
  const std::string fresh = TempPath("fresh.psd");
  EXPECT_EQ(WritePsdFile(Record(fresh)), kPsdNoImage);
  EXPECT_FALSE(Exists(fresh));
  EXPECT_EQ(block_->offlineImage.tiles, nullptr);
  EXPECT_EQ(block_->offlineImage.tileCount, 0);
}

// Tile buffers all share one block that is never written: enough for the
// writer to find out that the document does not fit before it writes.
alignas(16) uint8_t gSharedTile[512 * 512 * 8];
// At 16 bits a tile of 512 x 512 pixels with four 2-byte channels takes 2097152 bytes, just the
// size of gSharedTile, and gets the shared block. Requests of 1 MB or less, and those larger than
// the block, get zeroed memory of their own.
void* SharedTiles(size_t bytes) {
  return bytes > (1u << 20) && bytes <= sizeof gSharedTile ? gSharedTile : std::calloc(1, bytes);
}
// The shared block is static and is handed out many times over, so it must not reach free.
void ReleaseShared(void* p) {
  if (p != gSharedTile) std::free(p);
}

TEST_F(PsdWriter, ADocumentTooLargeForTheFormatIsRefusedBeforeWriting) {
  // 24000 x 24000 at 16 bits: 4.6 GB per layer, past the 32-bit length fields.
  record_.imageMode = plugInModeRGB48;
  record_.depth = 16;
  params_->outputSizeMode = 6;
  params_->psdWidth = 24000;
  params_->psdHeight = 24000;
  const ImageAllocator allocator{SharedTiles, ReleaseShared};
  SetImageAllocator(&allocator);
  const std::string existing = TempPath("large.psd");
  WriteBytes(existing, 10, 0xEE);
  // The code is kPsdWriteFailed and not kPsdNoImage: the allocations succeed here, and the size is
  // what stops the writer.
  EXPECT_EQ(WritePsdFile(Record(existing)), kPsdWriteFailed);
  EXPECT_EQ(psdtest::ReadBytes(existing), std::vector<uint8_t>(10, 0xEE));
  std::remove(existing.c_str());
  EXPECT_EQ(block_->offlineImage.tiles, nullptr);

  // With four channels, 23000 x 23000 at 2 bytes is 4232000000 bytes, below the 4294967296 that 32
  // bits can count; 24000 x 24000 gives 4608000000. At one byte, 30000 x 30000 needs 3600000000
  // and fits.
  const PsdOptions fits{4, 1, 23000, 23000, 6, 2};
  const PsdOptions tooLarge{4, 1, 24000, 24000, 6, 2};
  const PsdOptions eightBitMax{4, 1, 30000, 30000, 6, 1};
  // Few bytes in all, so what fails here is the limit of 30000 on a side.
  const PsdOptions tooWide{4, 1, 30001, 2, 6, 1};
  EXPECT_TRUE(PsdFitsFormat(fits));
  EXPECT_FALSE(PsdFitsFormat(tooLarge));
  EXPECT_TRUE(PsdFitsFormat(eightBitMax));
  EXPECT_FALSE(PsdFitsFormat(tooWide));
}

TEST_F(PsdWriter, OptionsFollowTheHostDepthAndTheChosenSize) {
  struct Case {
    int16_t mode;
    int32_t depth, bytesPerChannel;
  };
  // The last three rows pair a mode with a depth that does not belong to it. For the RGB modes the
  // depth decides: RGBColor at 32 gives 4 and RGB48 at 8 gives 1. Lab stays at 1 even at 16.
  const Case cases[] = {
      {plugInModeRGBColor, 8, 1}, {plugInModeGrayScale, 8, 1}, {plugInModeRGB48, 16, 2},
      {plugInModeGray16, 16, 2},  {plugInModeRGB96, 32, 4},    {plugInModeGray32, 32, 4},
      {plugInModeRGBColor, 32, 4}, {plugInModeRGB48, 8, 1},    {plugInModeLabColor, 16, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PsdBytesPerChannel(c.mode, c.depth), c.bytesPerChannel) << c.mode << "/" << c.depth;
  PsdOptions o;
  GetPsdOptions(*globals_, o);
  EXPECT_EQ(o.layerChannels, 4);
  EXPECT_EQ(o.layerCount, 1);
  EXPECT_EQ(o.width, 100);
  EXPECT_EQ(o.height, 50);
  // Choice 3 takes the given size, held between 2 and 30000 on a side: 1 becomes 2 and 40000
  // becomes 30000. It also sets outputSizeMode to 6, after which GetPsdOptions reports this size
  // and not that of offlineRect.
  ApplyPsdSize(*params_, globals_->offlineRect, 3, 1, 40000);
  EXPECT_EQ(params_->psdWidth, 2);
  EXPECT_EQ(params_->psdHeight, 30000);
  EXPECT_EQ(params_->psdSizeChoice, 3);
  EXPECT_EQ(params_->outputSizeMode, 6);
  GetPsdOptions(*globals_, o);
  EXPECT_EQ(o.width, 2);
  EXPECT_EQ(o.height, 30000);
  // Choice 1 ignores the 7 x 7 passed in and takes the size from offlineRect.
  ApplyPsdSize(*params_, globals_->offlineRect, 1, 7, 7);  // same size as the input
  EXPECT_EQ(params_->psdWidth, 100);
  EXPECT_EQ(params_->psdHeight, 50);
  EXPECT_EQ(params_->psdSizeChoice, 1);
}

// The lambdas installed as callbacks capture nothing, so they leave what they saw in globals,
// which the tests clear first.
std::vector<std::string> gTexts;
std::vector<int32_t> gProgress;

TEST_F(PsdWriter, ProgressGoesToTheWindowOrElseToTheHost) {
  record_.progressProc = [](int32 done, int32 total) {
    gProgress.push_back(done);
    gProgress.push_back(total);
  };
  globals_->psdLayerTotal = 1;
  globals_->psdLayersDone = 0;
  gProgress.clear();
  ShowPsdProgress(437);
  EXPECT_EQ(gProgress, (std::vector<int32_t>{437, 1000}));

  gPsdDialogs.showProgressText = [](const char* text) { gTexts.emplace_back(text); };
  gTexts.clear();
  ShowPsdProgress(437);
  // With one of one layers done, a progress of 0 in the next layer reads as 100%. In the call
  // before, 437 thousandths became 43%, with the fraction dropped.
  globals_->psdLayersDone = 1;
  ShowPsdProgress(0);
  gPsdDialogs.showProgressText = nullptr;
  EXPECT_EQ(gTexts, (std::vector<std::string>{"43%", "100%"}));
}

// Answers the dialog hooks give, set before each step of the flow, and what the hooks saw while
// they ran.
int32_t gSizeAnswer;
bool gPathAnswer;
bool gProgressAnswer;
std::string gSeenDefaultName;
void* gPendingDuringWindow;

TEST_F(PsdWriter, DialogFlowOverItsSeam) {
  EXPECT_FALSE(ChoosePsdSize());  // no dialogs installed
  EXPECT_EQ(ChoosePsdFile(), kPsdNothingWritten);
  gPsdDialogs.runSizeDialog = [](PluginGlobals*) { return gSizeAnswer; };
  gPsdDialogs.choosePsdPath = [](char* path, char*) {
    gSeenDefaultName = path;
    std::strcpy(path, "/chosen/file.psd");
    return gPathAnswer;
  };
  gPsdDialogs.runProgressWindow = [] {
    gPendingDuringWindow = gGlobals->workingBlock->pendingOutput;
    return gProgressAnswer;
  };
  gSizeAnswer = 2;
  // An answer other than 1 leaves the size mode untouched and returns false.
  EXPECT_FALSE(ChoosePsdSize());
  EXPECT_EQ(params_->outputSizeMode, 0);

  gPathAnswer = false;
  EXPECT_EQ(ChoosePsdFile(), kPsdNothingWritten);
  EXPECT_EQ(gSeenDefaultName, "Nuvra result.psd");

  gPathAnswer = true;
  gProgressAnswer = false;  // the progress window is already open
  EXPECT_EQ(ChoosePsdFile(), kPsdNothingWritten);

  gSizeAnswer = 1;
  gProgressAnswer = true;
  gPendingDuringWindow = nullptr;
  // One call runs the whole chain: size, path, then the progress window, during which
  // pendingOutput points at the stored record.
  EXPECT_TRUE(ChoosePsdSize());
  EXPECT_EQ(params_->outputSizeMode, 6);
  EXPECT_EQ(gPendingDuringWindow, static_cast<void*>(params_->psdTarget));
  PsdFileRecord chosen;
  // Copied out with memcpy, so psdTarget need not have the type or alignment of a PsdFileRecord.
  std::memcpy(&chosen, params_->psdTarget, sizeof chosen);
  EXPECT_STREQ(chosen.path, "/chosen/file.psd");
  // Puts back the state without hooks that the start of this test expects.
  gPsdDialogs = PsdDialogHooks{};
}

}  // namespace

namespace {

TEST(PsdSize, ReadsWidthByHeight) {
  struct Case {
    const char* text;
    bool ok;
    int32_t w, h;
  };
  // Parsing checks the form and not the range: 0x5 and 3X40000 pass, and ApplyPsdSize is what
  // limits a side. 1234567890 is refused although it would fit in 32 bits.
  const Case cases[] = {
      {"1200x800", true, 1200, 800}, {"3X40000", true, 3, 40000}, {"0x5", true, 0, 5},
      {"x800", false, 0, 0},        {"1200x", false, 0, 0},      {"12 x 8", false, 0, 0},
      {"-5x8", false, 0, 0},        {"1x2x3", false, 0, 0},      {"1234567890x5", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(ParsePsdSize(c.text, &w, &h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w, c.w) << c.text;
      EXPECT_EQ(h, c.h) << c.text;
    }
  }
}

}  // namespace

TEST_F(PsdWriter, AScriptedRequestIsStoredAndUsedUpOnce) {
  const std::string path = TempPath("scripted.psd");
  EXPECT_EQ(WritePsdAfterRender(), 0);  // nothing asked for: nothing written
  RequestPsdAfterRender(path.c_str(), true, 640, 1);
  EXPECT_EQ(globals_->psdAfterRender, 1);
  EXPECT_EQ(params_->psdSizeChoice, 3);
  EXPECT_EQ(params_->psdWidth, 640);
  PsdFileRecord stored;
  std::memcpy(&stored, params_->psdTarget, sizeof stored);
  EXPECT_EQ(std::string(stored.path), path);
  // Drops the stored request, so the next call returns 0, as it did before there was one, and no
  // file appears.
  ForgetPsdRequest();
  EXPECT_EQ(WritePsdAfterRender(), 0);
  EXPECT_FALSE(Exists(path));
  // A path that does not fit is turned down as a whole and not cut, since a cut path would name
  // another file.
  RequestPsdAfterRender(std::string(300, 'a').c_str(), false, 0, 0);  // too long for a path
  EXPECT_EQ(globals_->psdAfterRender, 0);
}
