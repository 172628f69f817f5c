#include "settings/SettingsStores.h"

#include <unistd.h>

#include <cstdio>

#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/ThumbnailBlock.h"

const char kCachedSettingsName[] = "Nuvra cached settings D";
const char kUndoFileName0[] = "Nuvra undo 0";
const char kUndoFileName1[] = "Nuvra undo 1";

namespace {

int32_t WriteStore(PluginGlobals* globals, const char* name, bool withThumbnail) {
  const int fd = OpenStoreFile(name, true);
  if (fd < 0) return writErr;
  const int result = WriteSettings(globals, fd, withThumbnail);
  close(fd);
  return result == 0 ? 0 : writErr;
}

// Mode 0 or 1 from a store file; false when there is no file or it was refused.
bool ReadStore(PluginGlobals* globals, const char* name, int mode, bool* thumbnailRead) {
  const int fd = OpenStoreFile(name, false);
  if (fd < 0) return false;
  const int result = ReadSettings(globals, fd, mode, thumbnailRead);
  return result == kSettingsReadOk || result == kSettingsReadTruncated;
}

const char* UndoName(int32_t k) { return k == 0 ? kUndoFileName0 : kUndoFileName1; }

}  // namespace

bool SlotFileName(int32_t n, char* out, size_t capacity) {
  if (n < 0 || n >= kSlotCount || !out) return false;
  const int len = std::snprintf(out, capacity, "%s A memory dot %d%s", "Nuvra", int(n), ".q8r");
  return len > 0 && size_t(len) < capacity;
}

void WriteCachedSettings(PluginGlobals* globals) {
  WriteStore(globals, kCachedSettingsName, false);
}

void ReadCachedSettings(PluginGlobals* globals) {
  ReadStore(globals, kCachedSettingsName, kReadIntoParams, nullptr);
}

int32_t StoreSlot(PluginGlobals* globals, int32_t n) {
  char name[64];
  if (!SlotFileName(n, name, sizeof name)) return writErr;
  return WriteStore(globals, name, true);
}

bool LoadSlot(PluginGlobals* globals, int32_t n) {
  char name[64];
  if (!SlotFileName(n, name, sizeof name)) return false;
  return ReadStore(globals, name, kReadIntoParams, nullptr);
}

bool ReadSlotThumbnail(PluginGlobals* globals, int32_t n, TiledImage** image) {
  char name[64];
  if (!image || !SlotFileName(n, name, sizeof name)) return false;
  bool thumbnailRead = false;
  ReadStore(globals, name, kReadThumbnailOnly, &thumbnailRead);
  if (!thumbnailRead || !HaveDisplayThumbnail(globals)) return false;
  if (*image) {
    DestroyTiledImage(*image);
    *image = nullptr;
  }
  TiledImage* picture = CreateTiledImage(globals, 88, 88, Rgba8);
  if (!picture) return false;
  CopyImage(&globals->thumbnailImage, picture);
  *image = picture;
  return true;
}

void ResetUndo(WorkingBlock* block) {
  if (!block) return;
  block->undoValid[0] = block->undoValid[1] = 0;
  block->undoHasFile[0] = block->undoHasFile[1] = 0;
  block->undoIndex = 0;
}

void PushUndo(PluginGlobals* globals, bool withFile) {
  if (!globals || !globals->workingBlock || !gParams) return;
  WorkingBlock& b = *globals->workingBlock;
  const int32_t k = b.undoIndex == 0 ? 1 : 0;
  b.undoIndex = k;
  CopyLook(&b.undoLook[k], false);
  // A slot only counts its file when this push wrote it: a file left over
  // from an earlier run must never be read back as this step.
  b.undoHasFile[k] = withFile && WriteStore(globals, UndoName(k), false) == 0;
  b.undoValid[k] = 1;
}

void Undo(PluginGlobals* globals) {
  if (!globals || !globals->workingBlock || !gParams) return;
  WorkingBlock& b = *globals->workingBlock;
  const int32_t k = b.undoIndex == 0 ? 1 : 0;
  if (!b.undoValid[k]) return;
  CopyLook(&b.undoLook[k], true);
  if (b.undoHasFile[k]) ReadStore(globals, UndoName(k), kReadIntoParams, nullptr);
  b.undoIndex = k;
}
