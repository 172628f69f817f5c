#include "app/DescriptorSuites.h"

#include <cstring>

#include "app/Descriptors.h"
#include "app/HostCallbacks.h"
#include "app/ResultCodes.h"

namespace {

DescriptorReadSession* Reader(PIReadDescriptor token) {
  auto* r = reinterpret_cast<DescriptorReadSession*>(token);
  return gHost && r && gHost->readers.count(r) ? r : nullptr;
}
DescriptorWriteSession* Writer(PIWriteDescriptor token) {
  auto* w = reinterpret_cast<DescriptorWriteSession*>(token);
  return gHost && w && gHost->writers.count(w) ? w : nullptr;
}

// The current item of a reader when it has one of the given types.
const DescriptorItem* Current(PIReadDescriptor token, OSErr* err, DescType a, DescType b = 0) {
  DescriptorReadSession* r = Reader(token);
  if (!r || !r->current) {
    *err = kHostParamErr;
    return nullptr;
  }
  if (r->current->type != a && (b == 0 || r->current->type != b)) {
    *err = kHostWrongType;
    return nullptr;
  }
  *err = noErr;
  return r->current;
}

// --- reading ---

PIReadDescriptor OpenRead(PIDescriptorHandle handle, DescriptorKeyIDArray) {
  try {
    if (!gHost || !handle) return nullptr;
    Handle h = reinterpret_cast<Handle>(handle);
    if (!gHost->handles.Valid(h)) {
      ++gHost->handles.badCalls;
      return nullptr;
    }
    int32_t size = gHost->handles.Size(h);
    const char* data = gHost->handles.Lock(h);
    auto* r = new DescriptorReadSession;
    bool ok = DeserializeDescriptor(data, size_t(size), &r->descriptor);
    gHost->handles.Unlock(h);
    if (!ok) {
      delete r;
      return nullptr;
    }
    gHost->readers.insert(r);
    return reinterpret_cast<PIReadDescriptor>(r);
  } catch (...) {
    return nullptr;
  }
}

OSErr CloseRead(PIReadDescriptor token) {
  DescriptorReadSession* r = Reader(token);
  if (!r) return kHostParamErr;
  gHost->readers.erase(r);
  delete r;
  return noErr;
}

Boolean GetKey(PIReadDescriptor token, DescriptorKeyID* key, DescType* type, int32* flags) {
  DescriptorReadSession* r = Reader(token);
  if (!r) return false;
  if (r->next >= r->descriptor.items.size()) {
    r->current = nullptr;
    return false;
  }
  r->current = &r->descriptor.items[r->next++];
  if (key) *key = r->current->key;
  if (type) *type = r->current->type;
  if (flags) *flags = 0;
  return true;
}

OSErr GetInteger(PIReadDescriptor token, int32* value) {
  OSErr err;
  const DescriptorItem* i = Current(token, &err, kDescInteger);
  if (i && value) *value = i->integer;
  return err;
}

OSErr GetFloat(PIReadDescriptor token, double* value) {
  OSErr err;
  const DescriptorItem* i = Current(token, &err, kDescFloat, kDescInteger);
  if (i && value) *value = i->type == kDescInteger ? double(i->integer) : i->number;
  return err;
}

OSErr GetUnitFloat(PIReadDescriptor token, uint32* unit, double* value) {
  OSErr err;
  const DescriptorItem* i = Current(token, &err, kDescUnitFloat);
  if (i) {
    if (unit) *unit = i->unit;
    if (value) *value = i->number;
  }
  return err;
}

OSErr GetBoolean(PIReadDescriptor token, Boolean* value) {
  OSErr err;
  const DescriptorItem* i = Current(token, &err, kDescBoolean);
  if (i && value) *value = i->integer != 0;
  return err;
}

OSErr GetEnumerated(PIReadDescriptor token, DescEnum* value) {
  OSErr err;
  const DescriptorItem* i = Current(token, &err, kDescEnumerated);
  if (i && value) *value = i->enumValue;
  return err;
}

OSErr GetTextLike(PIReadDescriptor token, void* out, DescType type) {
  OSErr err;
  const DescriptorItem* i = Current(token, &err, type);
  if (!i) return err;
  if (!out) return kHostParamErr;
  Handle h = gHost->handles.FromBytes(i->text.data(), i->text.size());
  if (!h) return memFullErr;
  *static_cast<Handle*>(out) = h;
  return noErr;
}
OSErr GetText(PIReadDescriptor token, void* out) { return GetTextLike(token, out, kDescText); }
OSErr GetAlias(PIReadDescriptor token, void* out) { return GetTextLike(token, out, kDescAlias); }

OSErr GetString(PIReadDescriptor token, void* out) {
  OSErr err;
  const DescriptorItem* i = Current(token, &err, kDescText);
  if (!i) return err;
  if (!out) return kHostParamErr;
  auto* s = static_cast<unsigned char*>(out);
  size_t n = i->text.size() > 255 ? 255 : i->text.size();
  s[0] = uint8_t(n);
  std::memcpy(s + 1, i->text.data(), n);
  return noErr;
}

OSErr GetPinnedInteger(PIReadDescriptor token, void* out) {
  return GetInteger(token, static_cast<int32*>(out));
}
OSErr GetPinnedFloat(PIReadDescriptor token, void* out) {
  return GetFloat(token, static_cast<double*>(out));
}
OSErr GetPinnedUnitFloat(PIReadDescriptor token, void* out) {
  uint32 unit = 0;
  return GetUnitFloat(token, &unit, static_cast<double*>(out));
}
OSErr GetUnsupported(PIReadDescriptor token, void*) {
  return Reader(token) ? kHostUnsupported : kHostParamErr;
}

// --- writing ---

PIWriteDescriptor OpenWrite() {
  try {
    if (!gHost) return nullptr;
    auto* w = new DescriptorWriteSession;
    gHost->writers.insert(w);
    return reinterpret_cast<PIWriteDescriptor>(w);
  } catch (...) {
    return nullptr;
  }
}

OSErr CloseWrite(PIWriteDescriptor token, PIDescriptorHandle* newDescriptor) {
  DescriptorWriteSession* w = Writer(token);
  if (!w) return kHostParamErr;
  OSErr err = noErr;
  try {
    std::vector<uint8_t> bytes = SerializeDescriptor(w->descriptor);
    Handle h = gHost->handles.FromBytes(bytes.data(), bytes.size());
    if (!h) err = memFullErr;
    if (newDescriptor) *newDescriptor = reinterpret_cast<PIDescriptorHandle>(h);
    else gHost->handles.Dispose(h);
  } catch (...) {
    err = memFullErr;
  }
  gHost->writers.erase(w);
  delete w;
  return err;
}

OSErr Put(PIWriteDescriptor token, const DescriptorItem& item) {
  DescriptorWriteSession* w = Writer(token);
  if (!w) return kHostParamErr;
  try {
    w->descriptor.Set(item);
  } catch (...) {
    return memFullErr;
  }
  return noErr;
}

OSErr PutInteger(PIWriteDescriptor token, DescriptorKeyID key, int32 value) {
  return Put(token, IntegerItem(key, value));
}
OSErr PutFloat(PIWriteDescriptor token, DescriptorKeyID key, const double* value) {
  if (!value) return kHostParamErr;
  return Put(token, FloatItem(key, *value));
}
OSErr PutUnitFloat(PIWriteDescriptor token, DescriptorKeyID key, uint32 unit, const double* value) {
  if (!value) return kHostParamErr;
  DescriptorItem i = FloatItem(key, *value);
  i.type = kDescUnitFloat;
  i.unit = unit;
  return Put(token, i);
}
OSErr PutBoolean(PIWriteDescriptor token, DescriptorKeyID key, Boolean value) {
  return Put(token, BooleanItem(key, value != 0));
}
OSErr PutEnumerated(PIWriteDescriptor token, DescriptorKeyID key, DescType type, DescEnum value) {
  return Put(token, EnumeratedItem(key, type, value));
}
OSErr PutTextLike(PIWriteDescriptor token, DescriptorKeyID key, const void* value, DescType type) {
  Handle h = reinterpret_cast<Handle>(const_cast<void*>(value));
  if (!gHost || !gHost->handles.Valid(h)) return kHostParamErr;
  int32_t size = gHost->handles.Size(h);
  const char* data = gHost->handles.Lock(h);
  OSErr err;
  try {
    err = Put(token, TextItem(key, type, std::string(data, size_t(size))));
  } catch (...) {
    err = memFullErr;
  }
  gHost->handles.Unlock(h);
  return err;
}
OSErr PutText(PIWriteDescriptor token, DescriptorKeyID key, const void* value) {
  return PutTextLike(token, key, value, kDescText);
}
OSErr PutAlias(PIWriteDescriptor token, DescriptorKeyID key, const void* value) {
  return PutTextLike(token, key, value, kDescAlias);
}
OSErr PutString(PIWriteDescriptor token, DescriptorKeyID key, const void* value) {
  if (!value) return kHostParamErr;
  const auto* s = static_cast<const unsigned char*>(value);
  try {
    return Put(token, TextItem(key, kDescText, std::string(reinterpret_cast<const char*>(s + 1), s[0])));
  } catch (...) {
    return memFullErr;
  }
}
OSErr PutCount(PIWriteDescriptor token, DescriptorKeyID key, const void* value) {
  if (!value) return kHostParamErr;
  int32 count;
  std::memcpy(&count, value, sizeof count);
  return Put(token, IntegerItem(key, count));
}
OSErr PutUnsupported(PIWriteDescriptor token, DescriptorKeyID, const void*) {
  return Writer(token) ? kHostUnsupported : kHostParamErr;
}

}  // namespace

void FillDescriptorProcs(ReadDescriptorProcs& r, WriteDescriptorProcs& w) {
  r = {};
  r.readDescriptorProcsVersion = kCurrentReadDescriptorProcsVersion;
  r.numReadDescriptorProcs = kCurrentReadDescriptorProcsCount;
  r.openReadDescriptorProc = OpenRead;
  r.closeReadDescriptorProc = CloseRead;
  r.getKeyProc = GetKey;
  r.getIntegerProc = GetInteger;
  r.getFloatProc = GetFloat;
  r.getUnitFloatProc = GetUnitFloat;
  r.getBooleanProc = GetBoolean;
  r.getTextProc = GetText;
  r.getAliasProc = GetAlias;
  r.getEnumeratedProc = GetEnumerated;
  r.getClassProc = GetUnsupported;
  r.getSimpleReferenceProc = GetUnsupported;
  r.getObjectProc = GetUnsupported;
  r.getCountProc = GetPinnedInteger;
  r.getStringProc = GetString;
  r.getPinnedIntegerProc = GetPinnedInteger;
  r.getPinnedFloatProc = GetPinnedFloat;
  r.getPinnedUnitFloatProc = GetPinnedUnitFloat;

  w = {};
  w.writeDescriptorProcsVersion = kCurrentWriteDescriptorProcsVersion;
  w.numWriteDescriptorProcs = kCurrentWriteDescriptorProcsCount;
  w.openWriteDescriptorProc = OpenWrite;
  w.closeWriteDescriptorProc = CloseWrite;
  w.putIntegerProc = PutInteger;
  w.putFloatProc = PutFloat;
  w.putUnitFloatProc = PutUnitFloat;
  w.putBooleanProc = PutBoolean;
  w.putTextProc = PutText;
  w.putAliasProc = PutAlias;
  w.putEnumeratedProc = PutEnumerated;
  w.putClassProc = PutUnsupported;
  w.putSimpleReferenceProc = PutUnsupported;
  w.putObjectProc = PutUnsupported;
  w.putCountProc = PutCount;
  w.putStringProc = PutString;
  w.putScopedClassProc = PutUnsupported;
  w.putScopedObjectProc = PutUnsupported;
}
