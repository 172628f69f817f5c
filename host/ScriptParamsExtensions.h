// The plug-in's side of the descriptor's extension keys
// (platform/common/DescriptorExtensionKeys.h): what a descriptor asked for,
// and when each request is carried out - the preset (settings/PresetFiles.h) before
// the dictionary's keys, the dice after them, the PSD file
// (output/PsdExport.h) and the web pages (ui/PublishPages.h) after the
// final render.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/PluginApi.h"
#include "platform/common/DescriptorExtensionKeys.h"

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
