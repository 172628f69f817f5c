// Keys of our own that the host program may add to a descriptor. They are
// not in the terminology; the reader asks for them besides the dictionary's
// keys and ignores every key it does not know.
//
// Text values are read through the read procs' getTextProc, called as
//   OSErr getTextProc(PIReadDescriptor reader, Handle* text)
// the host answering a new handle (from its handle procs) that holds the
// text's bytes without a terminator; the plug-in reads it through the
// handle procs (getSizeProc, lockProc, unlockProc) and disposes of it with
// disposeProc.
#pragma once

#include <cstdint>

#include "platform/PluginApi.h"

// A preset file to load (as the dialog's Load does) before the other keys
// of the descriptor are applied. Type TEXT, a path of at most 259 bytes.
constexpr DescriptorKeyID kPresetPathKey = FourCC("NvPr");
// A layered PSD file to write after the final render (output/PsdExport.h),
// at the image's depth. Type TEXT, a path of at most 259 bytes.
constexpr DescriptorKeyID kPsdPathKey = FourCC("NvPs");
// The PSD file's size, type TEXT "WIDTHxHEIGHT" in decimal ("1200x800"),
// each side clamped to 2..30000. Without it (or when it does not read as a
// size) the PSD file has the image's size. Only taken with kPsdPathKey.
constexpr DescriptorKeyID kPsdSizeKey = FourCC("NvPz");
// Random settings after the other keys, as the dialog's Dice button draws
// them, from the C library's generator seeded with this value (so the same
// value gives the same look). Type integer, any 32-bit value.
constexpr DescriptorKeyID kDiceSeedKey = FourCC("NvDc");

// Written by the plug-in into the descriptor it hands back at Finish when the
// preset that kPresetPathKey named was not loaded (the run then used the
// default look beneath the descriptor's other keys). Type TEXT: the reason
// in words, without the path ("cannot be opened (No such file or
// directory)", "is not a settings file (it begins with 9999, not a version
// from 1 to 45)"). Never read back.
constexpr DescriptorKeyID kPresetNotLoadedKey = FourCC("NvPn");

// Web pages made after the final render (ui/PublishPages.h); no browser is
// opened. Paths are TEXT of at most 259 bytes.
// The presets page: the page's path, the folder whose "*.q8r" files it
// lists, and the thumbnails per row (TEXT, decimal 1..10; default 5).
constexpr DescriptorKeyID kPresetsPageKey = FourCC("NvHp");
constexpr DescriptorKeyID kPresetsFolderKey = FourCC("NvHf");
constexpr DescriptorKeyID kPageColumnsKey = FourCC("NvHc");
// The memory-dots page: the page's path. The dots that hold settings are
// the persistent dots of the dot map whose slot files exist; each is
// rendered from the run's image.
constexpr DescriptorKeyID kDotsPageKey = FourCC("NvHd");
// Rewrites the thumbnails of the "q9q"/"q5q" files of a folder, each
// rendered from the run's image.
constexpr DescriptorKeyID kRefreshFolderKey = FourCC("NvHr");

// What the extension keys of one descriptor asked for.
struct ScriptExtensions {
  bool hasPresetPath = false;
  char presetPath[260] = {};
  bool hasPsdPath = false;
  char psdPath[260] = {};
  bool hasPsdSize = false;
  int32_t psdWidth = 0, psdHeight = 0;
  bool hasDiceSeed = false;
  uint32_t diceSeed = 0;
  bool hasPresetsPage = false, hasPresetsFolder = false, hasDotsPage = false,
       hasRefreshFolder = false;
  char presetsPage[260] = {};
  char presetsFolder[260] = {};
  int32_t pageColumns = 5;
  char dotsPage[260] = {};
  char refreshFolder[260] = {};
};

// The extension keys, zero-terminated, appended to the reader's key list.
extern const DescriptorKeyID kExtensionKeys[];
constexpr int kExtensionKeyCount = 9;

// Takes one key of the host's descriptor when it is an extension key
// (true), reading its value through the procs; false for other keys.
bool ReadExtensionKey(const ReadDescriptorProcs* procs, PIReadDescriptor reader,
                      DescriptorKeyID key, DescType type, ScriptExtensions* extensions);
// Before the dictionary's keys are applied: loads the preset, when one was
// named. True when a preset file was read (it set the default look itself);
// otherwise gGlobals->presetNotLoaded says why.
bool ApplyExtensionsBeforeKeys(const ScriptExtensions& extensions);
// Finish: adds kPresetNotLoadedKey to the descriptor being written when the
// run's preset was not loaded. Answers the put's error (0 when nothing was
// to be said, or the host has no text put).
OSErr WriteExtensionResults(const WriteDescriptorProcs* procs, PIWriteDescriptor writer);
// After the dictionary's keys are applied.
void ApplyExtensionsAfterKeys(const ScriptExtensions& extensions);

// Reads a TEXT value into out (NUL-terminated); false when the text is
// missing, holds a zero byte or does not fit into capacity - 1 bytes.
bool ReadDescriptorText(const ReadDescriptorProcs* procs, PIReadDescriptor reader, char* out,
                        size_t capacity);
