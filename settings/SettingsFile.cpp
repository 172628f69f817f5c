#include "settings/SettingsFile.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "settings/GlueKey.h"
#include "settings/ParamBlock.h"
#include "settings/Terminology.h"
#include "settings/ThumbnailBlock.h"

namespace {

void PrepareForWrite(ParamBlock& p) {
  SyncIntegerMirrors(p);
  p.settingsVersion = kSettingsVersion;
}

// The member a table entry names.
template <class T>
T& At(ParamBlock& p, const SettingsField& f) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&p) + f.offset);
}

}  // namespace

std::vector<uint8_t> EncodeSettings(SettingsWork work, bool withThumbnail) {
  SettingsOut o;
  if (!gParams) return o.bytes;
  ParamBlock& p = *gParams;
  PrepareForWrite(p);
  o.bytes.reserve(withThumbnail ? 16384 : size_t(SettingsWordsForVersion(kSettingsVersion)) * 4);

  using K = SettingsFieldKind;
  for (const SettingsField& f : SettingsLayout()) {
    switch (f.kind) {
      case K::Version: o.Int(kSettingsVersion); break;
      case K::Channel: o.Word(At<uint16_t>(p, f)); break;
      case K::Colour:
        for (uint16_t c : At<uint16_t[3]>(p, f)) o.Word(c);
        break;
      case K::Int: o.Int(At<int32_t>(p, f)); break;
      case K::Float: o.Float(At<float>(p, f)); break;
      case K::Fixed100: o.Fixed100(At<float>(p, f)); break;
      case K::Vector100:
        for (float v : At<float[3]>(p, f)) o.Fixed100(v);
        break;
      case K::Fixed65536: o.Fixed65536(At<float>(p, f)); break;
      case K::Marker: o.Int(1); break;
      case K::OldThumbnail: o.Int(0); break;  // never written with pixels
      case K::Thumbnail: WriteThumbnailBlock(work, o, withThumbnail); break;
    }
  }
  return o.bytes;
}

int WriteSettings(SettingsWork work, int fd, bool withThumbnail) {
  if (fd < 0 || !gParams) return writErr;
  return WriteWholeFile(fd, EncodeSettings(work, withThumbnail));
}

OSErr WriteSettings(SettingsWork, const WriteDescriptorProcs* procs, PIWriteDescriptor writer) {
  if (!gParams || !procs || !writer || !procs->putIntegerProc || !procs->putFloatProc ||
      !procs->putEnumeratedProc)
    return filterBadParameters;
  ParamBlock& p = *gParams;
  PrepareForWrite(p);
  OSErr first = noErr;
  auto keep = [&first](OSErr e) {
    if (first == noErr) first = e;
  };
  keep(procs->putIntegerProc(writer, kVersionKey, kSettingsVersion));
  const char* base = reinterpret_cast<const char*>(&p);
  for (const TerminologyKey& k : TerminologyKeys()) {
    const char* field = base + k.offset;
    switch (k.value) {
      case TermValue::Colour:
        keep(procs->putIntegerProc(writer, k.key,
                                   *reinterpret_cast<const uint16_t*>(field) >> 8));
        break;
      case TermValue::Integer:
        keep(procs->putIntegerProc(writer, k.key, *reinterpret_cast<const int32_t*>(field)));
        break;
      case TermValue::Double: {
        const double d = *reinterpret_cast<const float*>(field);
        keep(procs->putFloatProc(writer, k.key, &d));
        break;
      }
      case TermValue::Glue:
        keep(procs->putEnumeratedProc(writer, k.key, kGlueEnumType,
                                      KeyFromGlue(*reinterpret_cast<const int32_t*>(field))));
        break;
    }
  }
  return first;
}

namespace {

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// The repairs of older files. Each is done right after the reader has come
// past the field it follows (read it, or passed over it because the file is
// older than the field), when the file's version v is in [from, below): the
// values older writers stored differently, and defaults for what they did not
// store. A file that ends before that field gets none of the repairs after it.
struct SettingsRepair {
  size_t after;  // offsetof(ParamBlock, the field it follows)
  int32_t from, below;
  void (*apply)(ParamBlock& p);
};

constexpr SettingsRepair kRepairs[] = {
    {offsetof(ParamBlock, offset), 1, 15,
     [](ParamBlock& p) { p.offset = Wrap(100 - int64_t(p.offset)); }},
    {offsetof(ParamBlock, legacyInt10), 2, 11,
     [](ParamBlock& p) { p.legacyInt10 = Wrap(int64_t(p.legacyInt10) + 1); }},
    {offsetof(ParamBlock, legacyInt17), 1, 25, [](ParamBlock& p) { p.legacyInt17 = 0; }},
    {offsetof(ParamBlock, legacyInt18), 5, 13,
     [](ParamBlock& p) { p.legacyInt18 = Wrap(100 - int64_t(p.legacyInt18)); }},
    {offsetof(ParamBlock, legacyInt18), 1, 7,
     [](ParamBlock& p) {
       p.legacyColour5[0] = p.waterRed;
       p.legacyColour5[1] = p.waterGreen;
       p.legacyColour5[2] = p.waterBlue;
       p.brilliance = 100;
       p.rippleUndulation = 50;
     }},
    {offsetof(ParamBlock, legacyVectorA), 1, 9, [](ParamBlock& p) { p.altitude = 0; }},
    {offsetof(ParamBlock, legacyColour4), 1, 19, [](ParamBlock& p) { p.perspective = 57; }},
    {offsetof(ParamBlock, legacyColour4), 1, 20, [](ParamBlock& p) { p.waviness = 0; }},
    {offsetof(ParamBlock, legacyColour4), 1, 21, [](ParamBlock& p) { p.altitude = 50; }},
    {offsetof(ParamBlock, legacyColour6), 1, 24,
     [](ParamBlock& p) {
       p.legacyInt14 = 0;
       p.rippleHeight = SaturateToInt32(double(p.rippleHeight) / 0.3);
     }},
};

constexpr bool HoldsMember(SettingsFieldKind kind) {
  using K = SettingsFieldKind;
  return kind != K::Version && kind != K::Marker && kind != K::OldThumbnail &&
         kind != K::Thumbnail;
}
// Every repair follows a field that the table holds exactly once.
constexpr bool RepairsFollowFields(std::span<const SettingsRepair> repairs) {
  for (const SettingsRepair& r : repairs) {
    int n = 0;
    for (const SettingsField& f : SettingsLayout()) n += HoldsMember(f.kind) && f.offset == r.after;
    if (n != 1) return false;
  }
  return true;
}

// Reads one field of the table into the record; false when the data ended
// (fields of several words may then be partly stored).
bool ReadField(SettingsIn& in, const SettingsField& f, ParamBlock& p) {
  using K = SettingsFieldKind;
  uint32_t w;
  auto channel = [&](uint16_t& c) {
    if (!in.Word(&w)) return false;
    c = uint16_t(w);
    return true;
  };
  auto fixed100 = [&](float& v) {
    if (!in.Word(&w)) return false;
    v = FromFixed100(int32_t(w));
    return true;
  };
  switch (f.kind) {
    case K::Channel: return channel(At<uint16_t>(p, f));
    case K::Colour: {
      uint16_t(&c)[3] = At<uint16_t[3]>(p, f);
      return channel(c[0]) && channel(c[1]) && channel(c[2]);
    }
    case K::Int:
      if (!in.Word(&w)) return false;
      At<int32_t>(p, f) = int32_t(w);
      return true;
    case K::Float: {
      if (!in.Word(&w)) return false;
      float v;
      std::memcpy(&v, &w, 4);
      if (std::isfinite(v)) At<float>(p, f) = v;
      return true;
    }
    case K::Fixed100: return fixed100(At<float>(p, f));
    case K::Vector100: {
      float(&v)[3] = At<float[3]>(p, f);
      return fixed100(v[0]) && fixed100(v[1]) && fixed100(v[2]);
    }
    case K::Fixed65536:
      if (!in.Word(&w)) return false;
      At<float>(p, f) = FromFixed65536(int32_t(w));
      return true;
    case K::Version:  // checked before the pass
    case K::Marker: return in.Word(&w);
    case K::OldThumbnail:
    case K::Thumbnail: break;  // read by the caller
  }
  return false;
}

}  // namespace

static_assert(RepairsFollowFields(kRepairs));

int ReadSettingsInto(SettingsWork work, ParamBlock* params, SettingsIn& in, int mode,
                     bool* thumbnailRead) {
  if (thumbnailRead) *thumbnailRead = false;
  int32_t v;
  {
    SettingsIn probe = in;
    if (!probe.Int(&v) || v < 1 || v > kSettingsVersion) return kSettingsReadBadVersion;
  }
  // Every store goes to a scratch record that is committed only in mode 0.
  const bool store = mode == kReadIntoParams && params;
  ParamBlock p = params ? *params : ParamBlock{};
  p.settingsVersion = v;
  bool thumb = false;

  // The first field that meets the end of the data ends the read there.
  bool complete = true;
  for (const SettingsField& f : SettingsLayout()) {
    if (f.since <= v) {
      if (f.kind == SettingsFieldKind::OldThumbnail) {
        ReadOldThumbnailBlock(work, in, &thumb);
        complete = !in.ended;
      } else if (f.kind == SettingsFieldKind::Thumbnail) {
        ReadThumbnailBlock(work, in, mode, &thumb);
        complete = !in.ended;
      } else {
        complete = ReadField(in, f, p);
      }
      if (!complete) break;
    }
    if (!HoldsMember(f.kind)) continue;
    for (const SettingsRepair& r : kRepairs)
      if (r.after == f.offset && r.from <= v && v < r.below) r.apply(p);
  }

  if (store) {
    UpgradeLoadedSettings(p);
    *params = p;
  }
  if (thumbnailRead) *thumbnailRead = thumb;
  return complete ? kSettingsReadOk : kSettingsReadTruncated;
}

int ReadSettings(SettingsWork work, SettingsIn& in, int mode, bool* thumbnailRead) {
  return ReadSettingsInto(work, gParams, in, mode, thumbnailRead);
}

int ReadSettings(SettingsWork work, int fd, int mode, bool* thumbnailRead) {
  if (thumbnailRead) *thumbnailRead = false;
  if (fd < 0) return kSettingsReadNoFile;
  SettingsIn in = SettingsIn::FromFile(fd);
  const int result = ReadSettings(work, in, mode, thumbnailRead);
  close(fd);
  return result;
}
