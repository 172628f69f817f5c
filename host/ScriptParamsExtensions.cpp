#include "host/ScriptParamsExtensions.h"

#include <cstdlib>
#include <cstring>

#include "host/PluginMain.h"
#include "output/PsdExport.h"
#include "resources/Terminology.h"
#include "settings/PresetFiles.h"
#include "settings/RandomSettings.h"
#include "settings/SettingsFile.h"

const DescriptorKeyID kExtensionKeys[] = {kPresetPathKey, kPsdPathKey, kPsdSizeKey, kDiceSeedKey, 0};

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
    default:
      return false;
  }
}

bool ApplyExtensionsBeforeKeys(const ScriptExtensions& extensions) {
  if (!extensions.hasPresetPath) return false;
  char scratch[sizeof gGlobals->presetNotLoaded];
  char* reason = gGlobals ? gGlobals->presetNotLoaded : scratch;
  const int32_t result = LoadPresetFile(extensions.presetPath, reason, sizeof scratch);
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
}
