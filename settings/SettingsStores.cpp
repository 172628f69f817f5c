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

int32_t WriteStore(SettingsWork work, const char* name, bool withThumbnail) {
  const int fd = OpenStoreFile(name, true);
  if (fd < 0) return writErr;
  const int result = WriteSettings(work, fd, withThumbnail);
  close(fd);
  return result == 0 ? 0 : writErr;
}

// Mode 0 or 1 from a store file; false when there is no file or it was refused.
bool ReadStore(SettingsWork work, const char* name, int mode, bool* thumbnailRead) {
  const int fd = OpenStoreFile(name, false);
  if (fd < 0) return false;
  const int result = ReadSettings(work, fd, mode, thumbnailRead);
  return result == kSettingsReadOk || result == kSettingsReadTruncated;
}

const char* UndoName(int32_t k) { return k == 0 ? kUndoFileName0 : kUndoFileName1; }

}  // namespace

bool SlotFileName(int32_t n, char* out, size_t capacity) {
  if (n < 0 || n >= kSlotCount || !out) return false;
  const int len = std::snprintf(out, capacity, "%s A memory dot %d%s", "Nuvra", int(n), ".q8r");
  return len > 0 && size_t(len) < capacity;
}

void WriteCachedSettings(SettingsWork work) {
  WriteStore(work, kCachedSettingsName, false);
}

void ReadCachedSettings(SettingsWork work) {
  ReadStore(work, kCachedSettingsName, kReadIntoParams, nullptr);
}

int32_t StoreSlot(SettingsWork work, int32_t n) {
  char name[64];
  if (!SlotFileName(n, name, sizeof name)) return writErr;
  return WriteStore(work, name, true);
}

bool LoadSlot(SettingsWork work, int32_t n) {
  char name[64];
  if (!SlotFileName(n, name, sizeof name)) return false;
  return ReadStore(work, name, kReadIntoParams, nullptr);
}

bool ReadSlotThumbnail(SettingsWork work, int32_t n, TiledImage** image) {
  char name[64];
  if (!image || !SlotFileName(n, name, sizeof name)) return false;
  bool thumbnailRead = false;
  ReadStore(work, name, kReadThumbnailOnly, &thumbnailRead);
  if (!thumbnailRead || !HaveDisplayThumbnail(work)) return false;
  if (*image) {
    DestroyTiledImage(*image);
    *image = nullptr;
  }
  TiledImage* picture = CreateTiledImage(work.globals, 88, 88, Rgba8);
  if (!picture) return false;
  CopyImage(work.thumbnail, picture);
  *image = picture;
  return true;
}

void ResetUndo(UndoSlots* undo) {
  if (!undo) return;
  undo->valid[0] = undo->valid[1] = 0;
  undo->hasFile[0] = undo->hasFile[1] = 0;
  undo->undoIndex = 0;
}

void PushUndo(SettingsWork work, bool withFile) {
  if (!work.undo || !gParams) return;
  UndoSlots& u = *work.undo;
  const int32_t k = u.undoIndex == 0 ? 1 : 0;
  u.undoIndex = k;
  CopyLook(&u.look[k], false);
  // A slot only counts its file when this push wrote it: a file left over
  // from an earlier run must never be read back as this step.
  u.hasFile[k] = withFile && WriteStore(work, UndoName(k), false) == 0;
  u.valid[k] = 1;
}

void Undo(SettingsWork work) {
  if (!work.undo || !gParams) return;
  UndoSlots& u = *work.undo;
  const int32_t k = u.undoIndex == 0 ? 1 : 0;
  if (!u.valid[k]) return;
  CopyLook(&u.look[k], true);
  if (u.hasFile[k]) ReadStore(work, UndoName(k), kReadIntoParams, nullptr);
  u.undoIndex = k;
}
