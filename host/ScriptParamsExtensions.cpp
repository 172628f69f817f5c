#include "host/ScriptParamsExtensions.h"

#include <cstdlib>
#include <cstring>

#include "host/PluginMain.h"
#include "output/PsdExport.h"
#include "resources/Resources.h"
#include "settings/PresetFiles.h"
#include "settings/RandomSettings.h"
#include "settings/SettingsFile.h"
#include "ui/PublishPages.h"

const DescriptorKeyID kExtensionKeys[] = {kPresetPathKey,  kPsdPathKey,       kPsdSizeKey,
                                          kDiceSeedKey,    kPresetsPageKey,   kPresetsFolderKey,
                                          kPageColumnsKey, kDotsPageKey,      kRefreshFolderKey, 0};
static_assert(sizeof kExtensionKeys / sizeof kExtensionKeys[0] == kExtensionKeyCount + 1);

bool ReadDescriptorText(const ReadDescriptorProcs* procs, PIReadDescriptor reader, char* out,
                        size_t capacity) {
  if (!procs || !procs->getTextProc || !out || capacity == 0 || !gFilterRecord) return false;
  out[0] = 0;
  const HandleProcs* h = gFilterRecord->handleProcs;
  if (!h || !h->getSizeProc || !h->lockProc || !h->unlockProc || !h->disposeProc) return false;
  Handle text = nullptr;
  if (procs->getTextProc(reader, &text) != noErr || !text) return false;
  bool ok = false;
  const int32 size = h->getSizeProc(text);
  if (size > 0 && size_t(size) < capacity) {
    if (const char* p = h->lockProc(text, false)) {
      // A path is never shortened or cut at a zero byte: either it is taken
      // whole or not at all.
      if (!std::memchr(p, 0, size_t(size))) {
        std::memcpy(out, p, size_t(size));
        out[size] = 0;
        ok = true;
      }
      h->unlockProc(text);
    }
  }
  h->disposeProc(text);
  return ok;
}

namespace {
// "1".."10" (decimal, no sign).
bool ParseColumns(const char* text, int32_t* columns) {
  int32_t v = 0;
  int digits = 0;
  for (const char* p = text; *p; ++p, ++digits) {
    if (*p < '0' || *p > '9' || digits == 2) return false;
    v = v * 10 + (*p - '0');
  }
  if (digits == 0 || v < 1 || v > 10) return false;
  *columns = v;
  return true;
}
}  // namespace

bool ReadExtensionKey(const ReadDescriptorProcs* procs, PIReadDescriptor reader,
                      DescriptorKeyID key, DescType, ScriptExtensions* extensions) {
  switch (key) {
    case kPresetPathKey:
      extensions->hasPresetPath =
          ReadDescriptorText(procs, reader, extensions->presetPath, sizeof extensions->presetPath);
      return true;
    case kPsdPathKey:
      extensions->hasPsdPath =
          ReadDescriptorText(procs, reader, extensions->psdPath, sizeof extensions->psdPath);
      return true;
    case kPsdSizeKey: {
      char text[32];
      extensions->hasPsdSize = ReadDescriptorText(procs, reader, text, sizeof text) &&
                               ParsePsdSize(text, &extensions->psdWidth, &extensions->psdHeight);
      return true;
    }
    case kDiceSeedKey: {
      int32 seed = 0;
      extensions->hasDiceSeed =
          procs->getIntegerProc && procs->getIntegerProc(reader, &seed) == noErr;
      extensions->diceSeed = uint32_t(seed);
      return true;
    }
    case kPresetsPageKey:
      extensions->hasPresetsPage = ReadDescriptorText(procs, reader, extensions->presetsPage,
                                                      sizeof extensions->presetsPage);
      return true;
    case kPresetsFolderKey:
      extensions->hasPresetsFolder = ReadDescriptorText(
          procs, reader, extensions->presetsFolder, sizeof extensions->presetsFolder);
      return true;
    case kPageColumnsKey: {
      char text[16];
      int32_t columns = 0;
      if (ReadDescriptorText(procs, reader, text, sizeof text) && ParseColumns(text, &columns))
        extensions->pageColumns = columns;
      return true;
    }
    case kDotsPageKey:
      extensions->hasDotsPage =
          ReadDescriptorText(procs, reader, extensions->dotsPage, sizeof extensions->dotsPage);
      return true;
    case kRefreshFolderKey:
      extensions->hasRefreshFolder = ReadDescriptorText(
          procs, reader, extensions->refreshFolder, sizeof extensions->refreshFolder);
      return true;
    default:
      return false;
  }
}

bool ApplyExtensionsBeforeKeys(const ScriptExtensions& extensions) {
  if (!extensions.hasPresetPath) return false;
  char scratch[sizeof gGlobals->presetNotLoaded];
  char* reason = gGlobals ? gGlobals->presetNotLoaded : scratch;
  const int32_t result = LoadPreset(gGlobals, extensions.presetPath, reason, sizeof scratch);
  const bool loaded = result == kSettingsReadOk || result == kSettingsReadTruncated;
  if (loaded) reason[0] = 0;
  return loaded;
}

OSErr WriteExtensionResults(const WriteDescriptorProcs* procs, PIWriteDescriptor writer) {
  if (!gGlobals || !gFilterRecord || !procs || !procs->putTextProc) return noErr;
  const char* reason = gGlobals->presetNotLoaded;
  const size_t length = strnlen(reason, sizeof gGlobals->presetNotLoaded);
  if (length == 0 || length == sizeof gGlobals->presetNotLoaded) return noErr;
  const HandleProcs* h = gFilterRecord->handleProcs;
  if (!h || !h->newProc || !h->lockProc || !h->unlockProc || !h->disposeProc) return noErr;
  Handle text = h->newProc(int32(length));
  if (!text) return memFullErr;
  OSErr e = memFullErr;
  if (char* p = h->lockProc(text, false)) {
    std::memcpy(p, reason, length);
    h->unlockProc(text);
    e = procs->putTextProc(writer, kPresetNotLoadedKey, reinterpret_cast<void*>(text));
  }
  h->disposeProc(text);
  return e;
}

void ApplyExtensionsAfterKeys(const ScriptExtensions& extensions) {
  if (extensions.hasDiceSeed) {
    std::srand(extensions.diceSeed);
    RandomizeLook();
    NameRandom();
  }
  if (extensions.hasPsdPath)
    RequestPsdAfterRender(extensions.psdPath, extensions.hasPsdSize, extensions.psdWidth,
                          extensions.psdHeight);
  else
    ForgetPsdRequest();

  PageRequests pages;
  pages.presetsPage = extensions.hasPresetsPage && extensions.hasPresetsFolder;
  if (pages.presetsPage) {
    std::memcpy(pages.presetsPagePath, extensions.presetsPage, sizeof pages.presetsPagePath);
    std::memcpy(pages.presetsFolder, extensions.presetsFolder, sizeof pages.presetsFolder);
    pages.columns = extensions.pageColumns;
  }
  pages.dotsPage = extensions.hasDotsPage;
  if (pages.dotsPage)
    std::memcpy(pages.dotsPagePath, extensions.dotsPage, sizeof pages.dotsPagePath);
  pages.refreshThumbnails = extensions.hasRefreshFolder;
  if (pages.refreshThumbnails)
    std::memcpy(pages.refreshFolder, extensions.refreshFolder, sizeof pages.refreshFolder);
  RequestPagesAfterRender(pages);
}
