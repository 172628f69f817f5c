// The layout of a settings file as one table: every field in file order, with
// the first file version that has it, how it is coded, and where it lives in
// ParamBlock. The writer writes the whole table, the reader reads the entries
// a file's version has, and the tests build files of any version from it, so
// the field order is written down once.
//
// Each version only ever appended fields, so a file of version v is the
// prefix of the table whose entries are at most v (the thumbnail blocks take
// one word when empty and more when they carry a picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "settings/ParamBlock.h"

// The newest version: what the writer writes and the most the reader takes.
constexpr int32_t kSettingsVersion = 45;

enum class SettingsFieldKind : uint8_t {
  Version,       // the first word: the file's version (written as kSettingsVersion)
  Channel,       // one u16 colour channel in a word; read back as the word's low 16 bits
  Colour,        // three channels: red, green, blue
  Int,           // an i32
  Float,         // the bits of an f32; a non-finite value read is not taken
  Fixed100,      // an f32 as trunc(value x 100)
  Vector100,     // three f32 as trunc(value x 100)
  Fixed65536,    // an f32 as trunc(value x 65536)
  Marker,        // always 1; read past
  OldThumbnail,  // the old-style thumbnail block; written as a single 0
  Thumbnail,     // the JPEG thumbnail block
};

struct SettingsField {
  int32_t since;           // first file version that has the field
  SettingsFieldKind kind;
  size_t offset;           // offsetof(ParamBlock, field); 0 for the version, markers and blocks
};

// Words a field takes in a file (a thumbnail block: when empty).
constexpr int32_t SettingsFieldWords(SettingsFieldKind kind) {
  return kind == SettingsFieldKind::Colour || kind == SettingsFieldKind::Vector100 ? 3 : 1;
}

// Whether a ParamBlock member of type T can hold a field of this kind; the
// table below is checked with it when it is compiled.
template <class T>
constexpr bool SettingsKindFits(SettingsFieldKind kind) {
  using K = SettingsFieldKind;
  switch (kind) {
    case K::Channel: return std::is_same_v<T, uint16_t>;
    case K::Colour: return std::is_same_v<T, uint16_t[3]>;
    case K::Int: return std::is_same_v<T, int32_t>;
    case K::Float:
    case K::Fixed100:
    case K::Fixed65536: return std::is_same_v<T, float>;
    case K::Vector100: return std::is_same_v<T, float[3]>;
    default: return false;
  }
}

namespace settings_layout {

// A field held in a ParamBlock member; a kind that does not fit the member's
// type stops the compilation here.
template <class T>
consteval SettingsField Member(int32_t since, SettingsFieldKind kind, size_t offset) {
  if (!SettingsKindFits<T>(kind)) throw "the field's kind does not fit its member";
  return {since, kind, offset};
}
// A word that no member holds: the version, a marker, a thumbnail block.
consteval SettingsField Word(int32_t since, SettingsFieldKind kind) { return {since, kind, 0}; }

#define NUVRA_SETTINGS_FIELD(since, kind, member)              \
  ::settings_layout::Member<decltype(ParamBlock::member)>(     \
      since, SettingsFieldKind::kind, offsetof(ParamBlock, member))
#define NUVRA_SETTINGS_WORD(since, kind) ::settings_layout::Word(since, SettingsFieldKind::kind)

// File offsets are those of a version-45 file; the first 284 bytes are fixed.
inline constexpr SettingsField kFields[] = {
    NUVRA_SETTINGS_WORD(1, Version),                      // 0
    NUVRA_SETTINGS_FIELD(1, Channel, waterRed),           // 4
    NUVRA_SETTINGS_FIELD(1, Channel, waterGreen),
    NUVRA_SETTINGS_FIELD(1, Channel, waterBlue),
    NUVRA_SETTINGS_FIELD(1, Colour, legacyColour1),       // 16
    NUVRA_SETTINGS_FIELD(1, Colour, legacyColour2),
    NUVRA_SETTINGS_FIELD(1, Int, rippleHeight),           // 40
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt1),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt2),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt3),
    NUVRA_SETTINGS_FIELD(1, Int, horizon),
    NUVRA_SETTINGS_FIELD(1, Int, perspective),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt4),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt5),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt6),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt7),
    NUVRA_SETTINGS_FIELD(1, Int, rippleUndulation),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt8),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt9),
    NUVRA_SETTINGS_FIELD(1, Int, rippleSize),             // 92
    NUVRA_SETTINGS_FIELD(1, Int, offset),
    NUVRA_SETTINGS_FIELD(1, Int, waviness),
    NUVRA_SETTINGS_FIELD(1, Int, blur),
    NUVRA_SETTINGS_FIELD(1, Int, complexity),
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt12),            // 112
    NUVRA_SETTINGS_FIELD(1, Int, legacyInt13),
    // Written twice; the second copy is the one a reader keeps.
    NUVRA_SETTINGS_FIELD(1, Colour, legacyColour5),       // 120
    NUVRA_SETTINGS_FIELD(1, Colour, legacyColour5),
    NUVRA_SETTINGS_FIELD(2, Colour, legacyColour7),       // 144
    NUVRA_SETTINGS_FIELD(2, Int, altitude),               // 156
    NUVRA_SETTINGS_FIELD(2, Int, legacyInt11),
    NUVRA_SETTINGS_FIELD(2, Int, legacyInt10),
    NUVRA_SETTINGS_FIELD(3, Int, glue),                   // 168
    NUVRA_SETTINGS_WORD(3, Marker),                       // 172
    NUVRA_SETTINGS_FIELD(4, Int, legacyInt14),            // 176
    NUVRA_SETTINGS_FIELD(4, Int, legacyInt15),
    NUVRA_SETTINGS_FIELD(4, Int, legacyInt17),
    NUVRA_SETTINGS_FIELD(5, Int, brilliance),             // 188
    NUVRA_SETTINGS_FIELD(5, Int, legacyInt18),
    NUVRA_SETTINGS_FIELD(8, Vector100, legacyVectorA),    // 196
    NUVRA_SETTINGS_FIELD(8, Vector100, legacyVectorB),    // 208
    NUVRA_SETTINGS_FIELD(12, Int, randomSeed),            // 220
    NUVRA_SETTINGS_FIELD(14, Int, legacyInt16),           // 224
    NUVRA_SETTINGS_WORD(16, Marker),                      // 228
    NUVRA_SETTINGS_FIELD(17, Int, legacyInt19),           // 232
    NUVRA_SETTINGS_FIELD(18, Colour, legacyColour3),      // 236
    NUVRA_SETTINGS_FIELD(18, Colour, legacyColour4),
    NUVRA_SETTINGS_WORD(22, OldThumbnail),                // 260
    NUVRA_SETTINGS_FIELD(23, Colour, legacyColour6),      // 264
    NUVRA_SETTINGS_FIELD(26, Fixed65536, xCenter),        // 276
    NUVRA_SETTINGS_FIELD(26, Fixed65536, yCenter),
    NUVRA_SETTINGS_WORD(40, Thumbnail),                   // 284, one word or more
    NUVRA_SETTINGS_FIELD(41, Float, horizonFloat),
    NUVRA_SETTINGS_FIELD(41, Float, offsetFloat),
    NUVRA_SETTINGS_FIELD(42, Float, spin),
    NUVRA_SETTINGS_FIELD(42, Int, waterStyle),
    NUVRA_SETTINGS_FIELD(43, Fixed100, lightX),
    NUVRA_SETTINGS_FIELD(43, Fixed100, lightY),
    NUVRA_SETTINGS_FIELD(43, Fixed100, lightZ),
    NUVRA_SETTINGS_FIELD(44, Channel, glitterRed),
    NUVRA_SETTINGS_FIELD(44, Channel, glitterGreen),
    NUVRA_SETTINGS_FIELD(44, Channel, glitterBlue),
    NUVRA_SETTINGS_FIELD(45, Float, perspectiveFloat),
    NUVRA_SETTINGS_FIELD(45, Float, altitudeFloat),
    NUVRA_SETTINGS_FIELD(45, Float, wavinessFloat),
    NUVRA_SETTINGS_FIELD(45, Float, complexityFloat),
    NUVRA_SETTINGS_FIELD(45, Float, brillianceFloat),
    NUVRA_SETTINGS_FIELD(45, Float, blurFloat),
    NUVRA_SETTINGS_FIELD(45, Float, sizeFloat),
    NUVRA_SETTINGS_FIELD(45, Float, heightFloat),
    NUVRA_SETTINGS_FIELD(45, Float, undulationFloat),
};

#undef NUVRA_SETTINGS_FIELD
#undef NUVRA_SETTINGS_WORD

// Words of a file of version v with empty thumbnail blocks.
constexpr int32_t WordsForVersion(int32_t v) {
  int32_t n = 0;
  for (const SettingsField& f : kFields)
    if (f.since <= v) n += SettingsFieldWords(f.kind);
  return n;
}

constexpr bool VersionsOnlyAppend() {
  int32_t last = 1;
  for (const SettingsField& f : kFields) {
    if (f.since < last || f.since > kSettingsVersion) return false;
    last = f.since;
  }
  return kFields[0].kind == SettingsFieldKind::Version && last == kSettingsVersion;
}
static_assert(VersionsOnlyAppend(), "versions only append fields, the newest is the writer's");
static_assert(WordsForVersion(kSettingsVersion) * 4 == 364,
              "a version-45 file without thumbnail is 364 bytes");

}  // namespace settings_layout

// The table, in file order.
constexpr std::span<const SettingsField> SettingsLayout() { return settings_layout::kFields; }
// Words of a file of version v (1..kSettingsVersion) with empty thumbnail blocks.
constexpr int32_t SettingsWordsForVersion(int32_t v) { return settings_layout::WordsForVersion(v); }
