// The settings stores in the private folder: folder checks, cached
// settings, memory-dot slots and map, undo, presets.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "settings_test_support.h"
#include "settings/DotMap.h"
#include "settings/PresetFiles.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStores.h"

namespace settings_test {
namespace {

using StoresTest = SettingsTest;

TEST_F(StoresTest, FolderIsCreatedPrivate) {
  // SetUp makes only the temporary parent, so the folder itself is missing here and this first
  // write has to create it.
  WriteCachedSettings(gGlobals);
  struct stat st;
  // lstat reports on the name itself, so a link that leads to a directory would fail the S_ISDIR
  // check below.
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(StorePath("Nuvra cached settings D").c_str(), &st), 0);
  // 364 bytes is the size of a record written without its thumbnail.
  EXPECT_EQ(st.st_size, 364);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(StoresTest, FolderOpenToOthersOrLinkedIsRefused) {
  // A folder others may enter is not used (nothing written, nothing read).
  ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
  // mkdir's mode is trimmed by the process umask: under 077, 0755 would become 0700 and the folder
  // would count as private. chmod sets the bits exactly.
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  WriteCachedSettings(gGlobals);
  EXPECT_FALSE(std::filesystem::exists(StorePath("Nuvra cached settings D")));
  EXPECT_EQ(SettingsFolderPath(), "");

  // A symbolic link in place of the folder is not followed.
  const std::string real = temp_ + "/elsewhere";
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  const std::string link = temp_ + "/linked";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  SetSettingsFolder(link.c_str());
  WriteCachedSettings(gGlobals);
  EXPECT_TRUE(std::filesystem::is_empty(real));
}

TEST_F(StoresTest, StoreFileThatIsALinkIsNeitherWrittenNorRead) {
  ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  const std::string victim = temp_ + "/victim";
  WriteBytes(victim, {1, 2, 3});
  ASSERT_EQ(symlink(victim.c_str(), StorePath("Nuvra cached settings D").c_str()), 0);
  WriteCachedSettings(gGlobals);
  // Had the write followed the link, these three bytes would have been replaced by a settings
  // record.
  EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t>{1, 2, 3}));

  // A linked slot file is not read either.
  ParamBlock other = *gParams;
  other.glue = 33;
  ParamBlock* saved = gParams;
  // The writer takes its values from gParams, so the swap puts glue 33 into the outside file while
  // the test's own record keeps its default of 1. A load that followed the link would then show up
  // as 33.
  gParams = &other;
  const std::string outside = temp_ + "/outside.q8r";
  const int fd = open(outside.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(WriteSettings(gGlobals, fd, false), 0);
  close(fd);
  gParams = saved;
  ASSERT_EQ(symlink(outside.c_str(), StorePath("Nuvra A memory dot 4.q8r").c_str()), 0);
  EXPECT_FALSE(LoadSlot(gGlobals, 4));
  EXPECT_EQ(gParams->glue, 1);
}

TEST_F(StoresTest, CachedSettingsRoundTripAndMissingFileKeepsSettings) {
  ReadCachedSettings(gGlobals);  // first run: nothing there
  EXPECT_EQ(gParams->settingsVersion, -999);
  EXPECT_EQ(gParams->wavinessFloat, 65.0f);
  // Both values differ from the defaults (65 and 2), so after the reset below only the file can
  // bring them back.
  gParams->wavinessFloat = 12.5f;
  gParams->waterStyle = 7;
  WriteCachedSettings(gGlobals);
  ResetParamBlock(*gParams);
  ReadCachedSettings(gGlobals);
  EXPECT_EQ(gParams->wavinessFloat, 12.5f);
  EXPECT_EQ(gParams->waterStyle, 7);
  // A shorter write never keeps an older tail.
  WriteBytes(StorePath("Nuvra cached settings D"), std::vector<uint8_t>(9000, 0x11));
  WriteCachedSettings(gGlobals);
  EXPECT_EQ(ReadBytes(StorePath("Nuvra cached settings D")).size(), 364u);
}

TEST_F(StoresTest, MemoryDotSlotsKeepLookAndThumbnail) {
  char name[64];
  ASSERT_TRUE(SlotFileName(0, name, sizeof name));
  EXPECT_STREQ(name, "Nuvra A memory dot 0.q8r");
  // Slots run from 0 to 25, so 26 and -1 are the nearest numbers outside on either side.
  EXPECT_FALSE(SlotFileName(26, name, sizeof name));
  EXPECT_FALSE(SlotFileName(-1, name, sizeof name));

  PaintThumbnail(0.5f);
  gParams->glue = 44;
  gParams->sizeFloat = 31.0f;
  ASSERT_EQ(StoreSlot(gGlobals, 3), 0);
  EXPECT_TRUE(std::filesystem::exists(StorePath("Nuvra A memory dot 3.q8r")));
  EXPECT_EQ(StoreSlot(gGlobals, 26), -20);

  ResetParamBlock(*gParams);
  // A failed load must leave the record as it was, here freshly reset with glue 1.
  EXPECT_FALSE(LoadSlot(gGlobals, 5));  // never stored
  EXPECT_EQ(gParams->glue, 1);
  EXPECT_TRUE(LoadSlot(gGlobals, 3));
  EXPECT_EQ(gParams->glue, 44);
  EXPECT_EQ(gParams->sizeFloat, 31.0f);

  TiledImage* picture = nullptr;
  EXPECT_FALSE(ReadSlotThumbnail(gGlobals, 5, &picture));
  EXPECT_EQ(picture, nullptr);
  // ReadSlotThumbnail also paints the display thumbnail. Blackening it first means the ramp check
  // below can't pass on what PaintThumbnail left there.
  ClearThumbnail();
  // Reading a slot's picture must not load its settings; the whole record is compared byte for
  // byte afterwards.
  const ParamBlock before = *gParams;
  ASSERT_TRUE(ReadSlotThumbnail(gGlobals, 3, &picture));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width[0], 88);
  EXPECT_EQ(picture->height[0], 88);
  // The tolerance, 12 steps of 255, leaves room for the trip from 128 x 128 to an 88 x 88 picture
  // and back.
  EXPECT_LT(ThumbnailError(0.5f), 12.0f);
  float px[4];
  ReadPixel(87, 44, picture, 0, px);
  EXPECT_GT(px[0], 0.9f);  // the red ramp's right end
  EXPECT_NEAR(px[2], 0.5f, 0.05f);
  EXPECT_EQ(std::memcmp(&before, gParams, sizeof before), 0);
  // The picture handed out belongs to the caller, who has to destroy it.
  DestroyTiledImage(picture);
}

TEST_F(StoresTest, DotMapRoundTripAndAnyFirstWord) {
  ClearDotMap();
  LoadDotMap();  // no file: stays clear
  for (uint32_t d : gDotPersistent) EXPECT_EQ(d, 0u);
  // Entries 0 and 24 are the two ends of the map: after the leading word they lie at bytes 4 and 4
  // + 24 * 4 = 100, which makes 104 bytes in all.
  gDotPersistent[0] = 1;
  gDotPersistent[24] = 1;
  ASSERT_EQ(SaveDotMap(), 0);
  const std::vector<uint8_t> bytes = ReadBytes(StorePath("Nuvra memdot map 2"));
  ASSERT_EQ(bytes.size(), 104u);
  EXPECT_EQ(WordAt(bytes, 0), 45u);
  EXPECT_EQ(WordAt(bytes, 4), 1u);
  EXPECT_EQ(WordAt(bytes, 100), 1u);
  ClearDotMap();
  LoadDotMap();
  EXPECT_EQ(gDotPersistent[0], 1u);
  EXPECT_EQ(gDotPersistent[1], 0u);
  EXPECT_EQ(gDotPersistent[24], 1u);

  // Another first word reads the same; a short file sets what it holds.
  Words w;
  // Sixteen bytes: the leading 7, then 0, 1, 1 for entries 0 to 2. Entry 24 lies past the end and
  // keeps its cleared value.
  w.W(7).W(0).W(1).W(1);
  WriteBytes(StorePath("Nuvra memdot map 2"), w.bytes);
  ClearDotMap();
  LoadDotMap();
  EXPECT_EQ(gDotPersistent[0], 0u);
  EXPECT_EQ(gDotPersistent[1], 1u);
  EXPECT_EQ(gDotPersistent[2], 1u);
  EXPECT_EQ(gDotPersistent[24], 0u);
}

TEST_F(StoresTest, UndoUsesTheTwoSlotsInTurn) {
  ResetUndo(&gGlobals->workingBlock->undo);
  gParams->blurFloat = 1;  // the opening look
  PushUndo(gGlobals, true);
  Undo(gGlobals);  // one push: nothing to go back to
  EXPECT_EQ(gParams->blurFloat, 1.0f);

  gParams->blurFloat = 2;  // change A
  PushUndo(gGlobals, false);
  gParams->blurFloat = 3;  // change B
  PushUndo(gGlobals, false);
  // The slots now hold 3 (which replaced the opening 1) and 2. Undo switches to the other slot,
  // giving 2, and a second Undo switches back to 3 instead of reaching further into the past.
  Undo(gGlobals);
  EXPECT_EQ(gParams->blurFloat, 2.0f);
  Undo(gGlobals);
  EXPECT_EQ(gParams->blurFloat, 3.0f);
}

TEST_F(StoresTest, UndoReadsTheFileOfItsSlot) {
  ResetUndo(&gGlobals->workingBlock->undo);
  gParams->heightFloat = 11;
  gParams->xCenter = 0.125f;  // not part of the look: only the file brings it back
  PushUndo(gGlobals, true);
  EXPECT_TRUE(std::filesystem::exists(StorePath("Nuvra undo 1")));
  gParams->heightFloat = 22;
  gParams->xCenter = 0.875f;
  PushUndo(gGlobals, false);
  Undo(gGlobals);
  EXPECT_EQ(gParams->heightFloat, 11.0f);
  EXPECT_EQ(gParams->xCenter, 0.125f);
}

TEST_F(StoresTest, UndoNeverReadsAStaleFileItDidNotWrite) {
  // A file from an earlier run sits in slot 1's place, and this run's push
  // cannot write there (no file descriptors left): the slot must not count it.
  gParams->heightFloat = 99;
  ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  const int fd = open(StorePath("Nuvra undo 1").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(WriteSettings(gGlobals, fd, false), 0);
  close(fd);

  ResetUndo(&gGlobals->workingBlock->undo);
  gParams->heightFloat = 11;
  {
    // dup returns the lowest free descriptor number. Used as the soft limit, it blocks new
    // descriptors but leaves open ones working: if it is 3, only 0 to 2 are allowed.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit none = old;
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    PushUndo(gGlobals, true);
    // The limit goes back up before the next push and Undo, which need files again. Only the soft
    // limit was lowered, so raising it takes no privilege.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  }
  gParams->heightFloat = 22;
  PushUndo(gGlobals, false);
  Undo(gGlobals);
  // 99 would mean the stale file was read, and 22 that Undo did nothing.
  EXPECT_EQ(gParams->heightFloat, 11.0f);
}

// gAnswer and gChosen script the next dialog; the other strings keep what the last request
// offered.
PresetDialogAnswer gAnswer = kPresetDialogConfirmed;
std::string gChosen, gDefaultName, gStartFolder;
PresetDialogAnswer FakeDialog(PluginGlobals*, PresetDialogRequest* request) {
  gDefaultName = request->defaultName ? request->defaultName : "";
  gStartFolder = request->startFolder ? request->startFolder : "";
  // The path is filled in whatever the answer, so the cancelled and busy cases show that the
  // answer alone decides.
  std::snprintf(request->chosenPath, sizeof request->chosenPath, "%s", gChosen.c_str());
  return gAnswer;
}

TEST_F(StoresTest, PresetsThroughTheDialogSeam) {
  SetPresetDialogProc(FakeDialog);
  PaintThumbnail(0.2f);
  std::strcpy(gParams->name, "calm lake.q8r");
  std::strcpy(gParams->presetPath, "/somewhere/");
  gParams->perspectiveFloat = 71;
  gChosen = temp_ + "/storm.q8r";
  gAnswer = kPresetDialogConfirmed;
  ASSERT_EQ(SavePreset(gGlobals), 0);
  // The suggested name drops the .q8r ending; after saving, the chosen path is split into a name
  // with its ending and a folder with its closing slash.
  EXPECT_EQ(gDefaultName, "calm lake");
  EXPECT_EQ(gStartFolder, "/somewhere/");
  EXPECT_STREQ(gParams->name, "storm.q8r");
  EXPECT_EQ(std::string(gParams->presetPath), temp_ + "/");
  EXPECT_GT(ReadBytes(gChosen).size(), 376u);  // with its thumbnail

  gAnswer = kPresetDialogCancelled;
  EXPECT_EQ(SavePreset(gGlobals), 199);
  EXPECT_FALSE(LoadPreset(gGlobals));
  gAnswer = kPresetDialogBusy;
  EXPECT_FALSE(LoadPreset(gGlobals));

  gParams->perspectiveFloat = 5;
  // The preset was saved with glue at 1, so 9 must give way to the file's value.
  gParams->glue = 9;
  gAnswer = kPresetDialogConfirmed;
  ClearThumbnail();
  EXPECT_TRUE(LoadPreset(gGlobals));
  EXPECT_EQ(gParams->perspectiveFloat, 71.0f);
  EXPECT_EQ(gParams->glue, 1);
  EXPECT_LT(ThumbnailError(0.2f), 12.0f);

  // Confirmed but unreadable: the look is back at its defaults.
  gParams->perspectiveFloat = 5;
  gChosen = temp_ + "/missing.q8r";
  // True means that the dialog was confirmed, not that the file could be read.
  EXPECT_TRUE(LoadPreset(gGlobals));
  EXPECT_EQ(gParams->perspectiveFloat, 48.0f);
  SetPresetDialogProc(nullptr);
  // With no dialog installed, saving gives the same 199 as a cancelled one.
  EXPECT_EQ(SavePreset(gGlobals), 199);
}

TEST_F(StoresTest, PresetFileByPath) {
  gParams->undulationFloat = 64;
  const std::string path = temp_ + "/by path.q8r";
  WriteBytes(path, std::vector<uint8_t>(70000, 0));
  ASSERT_EQ(SavePreset(gGlobals, path.c_str()), 0);
  EXPECT_LT(ReadBytes(path).size(), 70000u);
  ResetParamBlock(*gParams);
  // The file holds the default style 2, so a load that skipped unchanged fields would leave 5
  // here.
  gParams->waterStyle = 5;
  EXPECT_EQ(LoadPreset(gGlobals, path.c_str()), kSettingsReadOk);
  EXPECT_EQ(gParams->undulationFloat, 64.0f);
  EXPECT_EQ(gParams->waterStyle, 2);
  EXPECT_STREQ(gParams->name, "by path.q8r");
  EXPECT_EQ(LoadPreset(gGlobals, (temp_ + "/none.q8r").c_str()), kSettingsReadNoFile);
  // A directory can be opened for reading on POSIX systems, so a successful open alone does not
  // prove there is a file.
  EXPECT_EQ(LoadPreset(gGlobals, temp_.c_str()), kSettingsReadNoFile);  // a folder
}

}  // namespace
}  // namespace settings_test
