// The stores that keep settings between runs and within a run, all settings
// files in the private settings folder: the cached settings of the last run,
// 26 memory-dot slots, two undo slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/TiledImage.h"
#include "settings/SettingsWork.h"

extern const char kCachedSettingsName[];  // "Nuvra cached settings D"
extern const char kUndoFileName0[];       // "Nuvra undo 0"
extern const char kUndoFileName1[];       // "Nuvra undo 1"
constexpr int32_t kSlotCount = 26;  // 0..24 the memory dots, 25 a spare slot

// "Nuvra A memory dot <n>.q8r"; false for n outside 0..25.
bool SlotFileName(int32_t n, char* out, size_t capacity);

// The cached settings (no thumbnail). The writer does nothing when its file
// cannot be created; the reader leaves gParams alone when there is no file.
void WriteCachedSettings(SettingsWork work);
void ReadCachedSettings(SettingsWork work);

// Slot n with the current look and thumbnail; 0 or writErr (also for n outside 0..25).
int32_t StoreSlot(SettingsWork work, int32_t n);
// Reads slot n into gParams when it exists; true when the file was read.
bool LoadSlot(SettingsWork work, int32_t n);
// Reads slot n's thumbnail into the display thumbnail and, when one was
// read, puts a new 88 x 88 Rgba8 image resampled from it into *image (an
// image already there is destroyed first; the caller destroys the new one).
// True when *image was filled.
bool ReadSlotThumbnail(SettingsWork work, int32_t n, TiledImage** image);

// Undo: two look snapshots in the working block used in turn.
void ResetUndo(UndoSlots* undo);
// The other slot becomes current and takes the look; with a file the whole
// settings also go into that slot's undo file.
void PushUndo(SettingsWork work, bool withFile);
// Back to the slot that is not current, when it is valid.
void Undo(SettingsWork work);
