#include "settings/SettingsFile.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "resources/Resources.h"
#include "settings/GlueKey.h"
#include "settings/ParamBlock.h"
#include "settings/ThumbnailBlock.h"

namespace {

void Colour(SettingsOut& o, const uint16_t c[3]) {
  o.Word(c[0]);
  o.Word(c[1]);
  o.Word(c[2]);
}

void PrepareForWrite(ParamBlock& p) {
  SyncIntegerMirrors(p);
  p.settingsVersion = kSettingsVersion;
}

}  // namespace

std::vector<uint8_t> EncodeSettings(PluginGlobals* globals, bool withThumbnail) {
  SettingsOut o;
  if (!gParams) return o.bytes;
  ParamBlock& p = *gParams;
  PrepareForWrite(p);
  o.bytes.reserve(withThumbnail ? 16384 : 364);

  o.Int(kSettingsVersion);
  o.Word(p.waterRed);
  o.Word(p.waterGreen);
  o.Word(p.waterBlue);
  Colour(o, p.legacyColour1);
  Colour(o, p.legacyColour2);
  for (int32_t v : {p.rippleHeight, p.legacyInt1, p.legacyInt2, p.legacyInt3, p.horizon,
                    p.perspective, p.legacyInt4, p.legacyInt5, p.legacyInt6, p.legacyInt7,
                    p.rippleUndulation, p.legacyInt8, p.legacyInt9})
    o.Int(v);
  for (int32_t v : {p.rippleSize, p.offset, p.waviness, p.blur, p.complexity}) o.Int(v);
  o.Int(p.legacyInt12);
  o.Int(p.legacyInt13);
  Colour(o, p.legacyColour5);
  Colour(o, p.legacyColour5);
  Colour(o, p.legacyColour7);
  o.Int(p.altitude);
  o.Int(p.legacyInt11);
  o.Int(p.legacyInt10);
  o.Int(p.glue);
  o.Int(1);
  o.Int(p.legacyInt14);
  o.Int(p.legacyInt15);
  o.Int(p.legacyInt17);
  o.Int(p.brilliance);
  o.Int(p.legacyInt18);
  for (float f : p.legacyVectorA) o.Fixed100(f);
  for (float f : p.legacyVectorB) o.Fixed100(f);
  o.Int(p.randomSeed);
  o.Int(p.legacyInt16);
  o.Int(1);
  o.Int(p.legacyInt19);
  Colour(o, p.legacyColour3);
  Colour(o, p.legacyColour4);
  o.Int(0);  // old-style thumbnail block: none
  Colour(o, p.legacyColour6);
  o.Fixed65536(p.xCenter);
  o.Fixed65536(p.yCenter);

  WriteThumbnailBlock(globals, o, withThumbnail);

  o.Float(p.horizonFloat);
  o.Float(p.offsetFloat);
  o.Float(p.spin);
  o.Int(p.waterStyle);
  o.Fixed100(p.lightX);
  o.Fixed100(p.lightY);
  o.Fixed100(p.lightZ);
  o.Word(p.glitterRed);
  o.Word(p.glitterGreen);
  o.Word(p.glitterBlue);
  for (float f : {p.perspectiveFloat, p.altitudeFloat, p.wavinessFloat, p.complexityFloat,
                  p.brillianceFloat, p.blurFloat, p.sizeFloat, p.heightFloat, p.undulationFloat})
    o.Float(f);
  return o.bytes;
}

int WriteSettings(PluginGlobals* globals, int fd, bool withThumbnail) {
  if (fd < 0 || !gParams) return writErr;
  return WriteWholeFile(fd, EncodeSettings(globals, withThumbnail));
}

OSErr WriteSettings(PluginGlobals*, const WriteDescriptorProcs* procs, PIWriteDescriptor writer) {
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

// One pass over the fields of a file; every store goes to a scratch record
// that is committed only in mode 0.
class FieldReader {
 public:
  explicit FieldReader(SettingsIn& in) : in_(in) {}

  bool Int(int32_t& field) {
    int32_t v;
    if (!in_.Int(&v)) return false;
    field = v;
    return true;
  }
  bool Channel(uint16_t& field) {
    uint32_t w;
    if (!in_.Word(&w)) return false;
    field = uint16_t(w);
    return true;
  }
  bool Colour(uint16_t c[3]) { return Channel(c[0]) && Channel(c[1]) && Channel(c[2]); }
  // Non-finite values are not taken: the field keeps its value.
  bool Float(float& field) {
    uint32_t w;
    if (!in_.Word(&w)) return false;
    float f;
    std::memcpy(&f, &w, 4);
    if (std::isfinite(f)) field = f;
    return true;
  }
  bool Fixed100(float& field) {
    int32_t v;
    if (!in_.Int(&v)) return false;
    field = FromFixed100(v);
    return true;
  }
  bool Fixed65536(float& field) {
    int32_t v;
    if (!in_.Int(&v)) return false;
    field = FromFixed65536(v);
    return true;
  }
  bool Marker() {
    uint32_t w;
    return in_.Word(&w);
  }

 private:
  SettingsIn& in_;
};

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

}  // namespace

int ReadSettingsInto(PluginGlobals* globals, ParamBlock* params, SettingsIn& in, int mode,
                     bool* thumbnailRead) {
  if (thumbnailRead) *thumbnailRead = false;
  int32_t v;
  {
    SettingsIn probe = in;
    if (!probe.Int(&v) || v < 1 || v > kSettingsVersion) return kSettingsReadBadVersion;
  }
  const bool store = mode == kReadIntoParams && params;
  ParamBlock scratch = params ? *params : ParamBlock{};
  ParamBlock& p = scratch;
  FieldReader r(in);
  bool thumb = false;

  in.Skip(4);
  p.settingsVersion = v;

  // Each step reads the fields of one stretch; the first one that meets the
  // end of the data ends the read there.
  auto read = [&]() -> bool {
    if (!(r.Channel(p.waterRed) && r.Channel(p.waterGreen) && r.Channel(p.waterBlue))) return false;
    if (!(r.Colour(p.legacyColour1) && r.Colour(p.legacyColour2))) return false;
    if (!(r.Int(p.rippleHeight) && r.Int(p.legacyInt1) && r.Int(p.legacyInt2) &&
          r.Int(p.legacyInt3) && r.Int(p.horizon) && r.Int(p.perspective) && r.Int(p.legacyInt4) &&
          r.Int(p.legacyInt5) && r.Int(p.legacyInt6) && r.Int(p.legacyInt7) &&
          r.Int(p.rippleUndulation) && r.Int(p.legacyInt8) && r.Int(p.legacyInt9)))
      return false;
    if (!(r.Int(p.rippleSize) && r.Int(p.offset))) return false;
    if (v < 15) p.offset = Wrap(100 - int64_t(p.offset));
    if (!(r.Int(p.waviness) && r.Int(p.blur) && r.Int(p.complexity))) return false;
    if (!(r.Int(p.legacyInt12) && r.Int(p.legacyInt13))) return false;
    // legacyColour5 is written twice; the second copy counts.
    if (!(r.Colour(p.legacyColour5) && r.Colour(p.legacyColour5))) return false;
    if (v >= 2) {
      if (!r.Colour(p.legacyColour7)) return false;
      if (!(r.Int(p.altitude) && r.Int(p.legacyInt11) && r.Int(p.legacyInt10))) return false;
      if (v < 11) p.legacyInt10 = Wrap(int64_t(p.legacyInt10) + 1);
    }
    if (v >= 3) {
      if (!(r.Int(p.glue) && r.Marker())) return false;
    }
    if (v >= 4) {
      if (!(r.Int(p.legacyInt14) && r.Int(p.legacyInt15) && r.Int(p.legacyInt17))) return false;
    }
    if (v < 25) p.legacyInt17 = 0;
    if (v >= 5) {
      if (!(r.Int(p.brilliance) && r.Int(p.legacyInt18))) return false;
      if (v < 13) p.legacyInt18 = Wrap(100 - int64_t(p.legacyInt18));
    }
    if (v < 7) {
      p.legacyColour5[0] = p.waterRed;
      p.legacyColour5[1] = p.waterGreen;
      p.legacyColour5[2] = p.waterBlue;
      p.brilliance = 100;
      p.rippleUndulation = 50;
    }
    if (v >= 8) {
      for (float& f : p.legacyVectorA)
        if (!r.Fixed100(f)) return false;
    }
    if (v < 9) p.altitude = 0;
    if (v >= 8) {
      for (float& f : p.legacyVectorB)
        if (!r.Fixed100(f)) return false;
    }
    if (v >= 12 && !r.Int(p.randomSeed)) return false;
    if (v >= 14 && !r.Int(p.legacyInt16)) return false;
    if (v >= 16 && !r.Marker()) return false;
    if (v >= 17 && !r.Int(p.legacyInt19)) return false;
    if (v >= 18 && !(r.Colour(p.legacyColour3) && r.Colour(p.legacyColour4))) return false;
    if (v < 19) p.perspective = 57;
    if (v < 20) p.waviness = 0;
    if (v < 21) p.altitude = 50;
    if (v >= 22) {
      ReadOldThumbnailBlock(globals, in, &thumb);
      if (in.ended) return false;
    }
    if (v >= 23 && !r.Colour(p.legacyColour6)) return false;
    if (v < 24) {
      p.legacyInt14 = 0;
      p.rippleHeight = SaturateToInt32(double(p.rippleHeight) / 0.3);
    }
    if (v >= 26 && !(r.Fixed65536(p.xCenter) && r.Fixed65536(p.yCenter))) return false;
    if (v >= 40) {
      ReadThumbnailBlock(globals, in, mode, &thumb);
      if (in.ended) return false;
    }
    if (v >= 41 && !(r.Float(p.horizonFloat) && r.Float(p.offsetFloat))) return false;
    if (v >= 42 && !(r.Float(p.spin) && r.Int(p.waterStyle))) return false;
    if (v >= 43 && !(r.Fixed100(p.lightX) && r.Fixed100(p.lightY) && r.Fixed100(p.lightZ)))
      return false;
    if (v >= 44 &&
        !(r.Channel(p.glitterRed) && r.Channel(p.glitterGreen) && r.Channel(p.glitterBlue)))
      return false;
    if (v >= 45) {
      for (float* f : {&p.perspectiveFloat, &p.altitudeFloat, &p.wavinessFloat,
                       &p.complexityFloat, &p.brillianceFloat, &p.blurFloat, &p.sizeFloat,
                       &p.heightFloat, &p.undulationFloat})
        if (!r.Float(*f)) return false;
    }
    return true;
  };
  const bool complete = read();

  if (store) {
    UpgradeLoadedSettings(p);
    *params = p;
  }
  if (thumbnailRead) *thumbnailRead = thumb;
  return complete ? kSettingsReadOk : kSettingsReadTruncated;
}

int ReadSettings(PluginGlobals* globals, SettingsIn& in, int mode, bool* thumbnailRead) {
  return ReadSettingsInto(globals, gParams, in, mode, thumbnailRead);
}

int ReadSettings(PluginGlobals* globals, int fd, int mode, bool* thumbnailRead) {
  if (thumbnailRead) *thumbnailRead = false;
  if (fd < 0) return kSettingsReadNoFile;
  SettingsIn in = SettingsIn::FromFile(fd);
  const int result = ReadSettings(globals, in, mode, thumbnailRead);
  close(fd);
  return result;
}
