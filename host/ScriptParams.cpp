/*
 * Moves settings between the host's scripting descriptor and the parameter block. Reading first
 * collects every recognised value, then releases the descriptor, and only then changes gParams, in
 * layers: a named preset or the default look, the descriptor's own keys, and last the extensions.
 * The terminology table drives this, giving each key its value kind and its byte offset in
 * ParamBlock. Writing builds a new descriptor that takes the old one's place in the host's record.
 */
#include "host/ScriptParams.h"

#include <cmath>
#include <cstring>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "host/ScriptParamsExtensions.h"
#include "settings/GlueKey.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"
#include "settings/Terminology.h"

bool DescriptorProcsUsable(const PIDescriptorParameters* d) {
  if (!d || d->descriptorParametersVersion != 0) return false;
  const ReadDescriptorProcs* r = d->readDescriptorProcs;
  const WriteDescriptorProcs* w = d->writeDescriptorProcs;
  if (!r || !w) return false;
  // The version has to match exactly, but a host offering more procs than the filter needs is
  // accepted.
  if (r->readDescriptorProcsVersion != kCurrentReadDescriptorProcsVersion ||
      r->numReadDescriptorProcs < kCurrentReadDescriptorProcsCount)
    return false;
  if (w->writeDescriptorProcsVersion != kCurrentWriteDescriptorProcsVersion ||
      w->numWriteDescriptorProcs < kCurrentWriteDescriptorProcsCount)
    return false;
  return r->openReadDescriptorProc && r->closeReadDescriptorProc && r->getKeyProc &&
         r->getIntegerProc && r->getFloatProc && r->getEnumeratedProc &&
         w->openWriteDescriptorProc && w->closeWriteDescriptorProc && w->putIntegerProc &&
         w->putFloatProc && w->putEnumeratedProc;
}

namespace {

PIDescriptorParameters* Descriptors() {
  return gFilterRecord ? gFilterRecord->descriptorParameters : nullptr;
}

void DisposeDescriptor(PIDescriptorHandle handle) {
  if (!handle || !gFilterRecord) return;
  const HandleProcs* h = gFilterRecord->handleProcs;
  if (h && h->disposeProc) h->disposeProc(reinterpret_cast<Handle>(handle));
}

constexpr size_t kKeyCount = 37;

// The keys the reader asks for: the dictionary's, then ours, then 0.
struct KeyList {
  // The extra element holds the closing 0. The constructor fills the array without a bounds check,
  // so kKeyCount must stay in step with the length of TerminologyKeys.
  DescriptorKeyID keys[kKeyCount + kExtensionKeyCount + 1];
  KeyList() {
    size_t i = 0;
    for (const TerminologyKey& k : TerminologyKeys()) keys[i++] = k.key;
    for (int e = 0; e < kExtensionKeyCount; ++e) keys[i++] = kExtensionKeys[e];
    keys[i] = 0;
  }
};

// The values one descriptor handed out, by dictionary position; the last
// value of a key counts.
struct ReadValues {
  bool present[kKeyCount] = {};
  int32_t integer[kKeyCount] = {};
  double real[kKeyCount] = {};
};

// The table decides how a value is fetched, not the type the host reported. A key missing from the
// table is ignored, and a failed fetch leaves present unset, so Apply does not touch that setting.
void ReadKey(const ReadDescriptorProcs* procs, PIReadDescriptor reader, DescriptorKeyID key,
             ReadValues* values) {
  const std::span<const TerminologyKey> keys = TerminologyKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].key != key) continue;
    switch (keys[i].value) {
      case TermValue::Colour:
      case TermValue::Integer: {
        int32_t v = 0;
        if (procs->getIntegerProc(reader, &v) == noErr) {
          values->integer[i] = v;
          values->present[i] = true;
        }
        break;
      }
      case TermValue::Double: {
        double d = 0;
        // A value that is not a number, or that is no f32 number once
        // narrowed (beyond the float range), leaves the setting as it is.
        if (procs->getFloatProc(reader, &d) == noErr && std::isfinite(d) &&
            std::isfinite(float(d))) {
          values->real[i] = d;
          values->present[i] = true;
        }
        break;
      }
      case TermValue::Glue: {
        DescEnum e = 0;
        if (procs->getEnumeratedProc(reader, &e) == noErr) {
          values->integer[i] = GlueFromKey(e);
          values->present[i] = true;
        }
        break;
      }
    }
    return;
  }
}

void Apply(const ReadValues& values, ParamBlock& p) {
  char* base = reinterpret_cast<char*>(&p);
  const std::span<const TerminologyKey> keys = TerminologyKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!values.present[i]) continue;
    char* field = base + keys[i].offset;
    switch (keys[i].value) {
      case TermValue::Colour: {
        // The colour moves into the high byte of a 16-bit value: 255 becomes 65280 (0xFF00). Bits
        // above the low byte are lost in the narrowing, so 300 (0x12C) becomes 0x2C00.
        const uint16_t c = uint16_t(uint32_t(values.integer[i]) << 8);
        std::memcpy(field, &c, sizeof c);
        break;
      }
      case TermValue::Integer:
      case TermValue::Glue:
        std::memcpy(field, &values.integer[i], sizeof(int32_t));
        break;
      case TermValue::Double: {
        const float f = float(values.real[i]);
        std::memcpy(field, &f, sizeof f);
        break;
      }
    }
  }
}

}  // namespace

void ReadScriptParams() {
  if (gGlobals) gGlobals->presetNotLoaded[0] = 0;
  PIDescriptorParameters* d = Descriptors();
  // Leaving here keeps showDialog as Parameters or Prepare set it.
  if (IsPaintShopPro() || !DescriptorProcsUsable(d) || !gParams) return;
  const ReadDescriptorProcs* procs = d->readDescriptorProcs;

  bool presetLoaded = false;
  if (d->descriptor) {
    // Static, so the list is built once, at the first descriptor read.
    static const KeyList keyList;
    PIReadDescriptor reader = procs->openReadDescriptorProc(d->descriptor, keyList.keys);
    if (reader) {
      ReadValues values;
      ScriptExtensions extensions;
      DescriptorKeyID key = 0;
      DescType type = 0;
      int32 flags = 0;
      while (procs->getKeyProc(reader, &key, &type, &flags)) {
        // Extension keys get the first look; only a key they do not claim goes to the terminology
        // table.
        if (!ReadExtensionKey(procs, reader, key, type, &extensions))
          ReadKey(procs, reader, key, &values);
      }
      procs->closeReadDescriptorProc(reader);
      DisposeDescriptor(d->descriptor);
      // The handle has just been disposed of. Clearing the field keeps WriteScriptParams from
      // disposing of it a second time at Finish.
      d->descriptor = nullptr;

      // A named preset comes first (it resets the look itself and upgrades
      // what it read); the descriptor's own keys then go over it.
      presetLoaded = ApplyExtensionsBeforeKeys(extensions);
      // Starting from the default look means that a key absent from the descriptor gets its
      // default rather than a value left by an earlier run.
      if (!presetLoaded) SetDefaultLook();
      Apply(values, *gParams);
      ApplyExtensionsAfterKeys(extensions);
    }
  }
  // Settings that came from a preset were upgraded while it loaded, so this covers the other
  // cases, including a run with no descriptor.
  if (!presetLoaded) UpgradeLoadedSettings();
  if (gGlobals) gGlobals->showDialog = d->playInfo == plugInDialogDisplay ? 1 : 0;
}

OSErr WriteScriptParams() {
  PIDescriptorParameters* d = Descriptors();
  if (!gParams || !DescriptorProcsUsable(d)) return noErr;
  const WriteDescriptorProcs* procs = d->writeDescriptorProcs;
  PIWriteDescriptor writer = procs->openWriteDescriptorProc();
  if (!writer) return noErr;
  OSErr written = WriteSettings(gGlobals, procs, writer);
  const OSErr results = WriteExtensionResults(procs, writer);
  // The first error is kept, yet the later steps still run: the writer has to be closed even after
  // a failed put, and closing is what yields the new handle.
  if (written == noErr) written = results;
  PIDescriptorHandle fresh = nullptr;
  const OSErr closed = procs->closeWriteDescriptorProc(writer, &fresh);
  DisposeDescriptor(d->descriptor);
  // If closing produced no handle, this stores null and the host is left without a descriptor.
  d->descriptor = fresh;
  d->recordInfo = plugInDialogOptional;
  return written != noErr ? written : closed;
}
