// The scripting terminology: the event "Nuvra 2" with its 37 optional
// parameters, each mapped onto its field of the settings record, and the
// glue enumeration GLty. It is the data of the plug-in's descriptor reader
// and writer and of the settings files, and its encoding is the 'aete'
// resource of the resource table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/PluginApi.h"

// ---------------------------------------------------------------------------
// The scripting terminology
// ---------------------------------------------------------------------------

constexpr uint32_t kTermTypeInteger = typeInteger;
constexpr uint32_t kTermTypeDouble = typeFloat;
constexpr uint32_t kTermTypeText = typeChar;
constexpr uint32_t kTermTypeImageReference = FourCC("#ImR");
constexpr uint32_t kGlueKey = FourCC("GLUE");
constexpr uint32_t kGlueEnumType = FourCC("GLty");
constexpr uint32_t kNoGlueKey = FourCC("<NO>");
// Written with every descriptor, not listed in the dictionary, never read back.
constexpr uint32_t kVersionKey = FourCC("Vers");
constexpr uint32_t kTerminologySuite = FourCC("NVL2");
constexpr uint32_t kTerminologyEventClass = FourCC("NVL2");
constexpr uint32_t kTerminologyEventId = FourCC("NVL2");
constexpr uint32_t kTerminologyResourceType = FourCC("aete");
constexpr int32_t kTerminologyResourceId = 16000;

// How a parameter's value maps onto its ParamBlock field.
enum class TermValue : uint8_t {
  Colour,   // integer 0..255 <-> u16 channel with the value in the high byte
  Integer,  // integer <-> i32 field
  Double,   // double <-> f32 field
  Glue,     // enumeration GLty <-> i32 glue
};

struct TerminologyKey {
  const char* name;   // the dictionary's name ("water red")
  uint32_t key;       // four-character key ("0001")
  uint32_t type;      // kTermTypeInteger, kTermTypeDouble or kGlueEnumType
  TermValue value;
  const char* field;  // the ParamBlock field's name
  size_t offset;      // offsetof(ParamBlock, field)
};

// The 37 parameters in dictionary order (GLUE in the place of 0014).
std::span<const TerminologyKey> TerminologyKeys();
// The parameter with this key or this dictionary name, or null.
const TerminologyKey* FindTerminologyKey(uint32_t key);
const TerminologyKey* FindTerminologyName(const char* name);

struct GlueTerm {
  const char* name;  // dictionary name; glue 26 is "harsh diff" here
  uint32_t key;      // "GL" and two digits
  int32_t glue;
};
// The 67 enumerators of GLty in glue order (no entries for 60 and 61, which
// are still read and written as GL60 and GL61).
std::span<const GlueTerm> GlueTerminology();

// The resource bytes: Apple event terminology layout, big-endian.
std::vector<uint8_t> EncodeTerminology();
const std::vector<uint8_t>& NuvraTerminologyBytes();
