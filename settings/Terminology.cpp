// The scripting terminology: the parameter table over the settings record,
// the glue enumeration, and the 'aete' resource's encoding.
#include "settings/Terminology.h"

#include <cstring>
#include <vector>

// The table takes each parameter's place in the settings record.
#include "settings/ParamBlock.h"

// ---------------------------------------------------------------------------
// The scripting terminology
// ---------------------------------------------------------------------------

namespace {

#define NUVRA_TERM(name, key, type, value, field) \
  { name, FourCC(key), type, TermValue::value, #field, offsetof(ParamBlock, field) }

const TerminologyKey kKeys[] = {
    NUVRA_TERM("water red", "0001", kTermTypeInteger, Colour, waterRed),
    NUVRA_TERM("water green", "0002", kTermTypeInteger, Colour, waterGreen),
    NUVRA_TERM("water blue", "0003", kTermTypeInteger, Colour, waterBlue),
    NUVRA_TERM("ripple height", "0004", kTermTypeInteger, Integer, rippleHeight),
    NUVRA_TERM("horizon", "0005", kTermTypeInteger, Integer, horizon),
    NUVRA_TERM("perspective", "0006", kTermTypeInteger, Integer, perspective),
    NUVRA_TERM("ripple undulation", "0007", kTermTypeInteger, Integer, rippleUndulation),
    NUVRA_TERM("ripple size", "0008", kTermTypeInteger, Integer, rippleSize),
    NUVRA_TERM("offset", "0009", kTermTypeInteger, Integer, offset),
    NUVRA_TERM("waviness", "0010", kTermTypeInteger, Integer, waviness),
    NUVRA_TERM("blur", "0011", kTermTypeInteger, Integer, blur),
    NUVRA_TERM("complexity", "0012", kTermTypeInteger, Integer, complexity),
    NUVRA_TERM("altitude", "0013", kTermTypeInteger, Integer, altitude),
    NUVRA_TERM("glue", "GLUE", kGlueEnumType, Glue, glue),
    NUVRA_TERM("brilliance", "0015", kTermTypeInteger, Integer, brilliance),
    NUVRA_TERM("random seed", "0016", kTermTypeInteger, Integer, randomSeed),
    NUVRA_TERM("X center", "0017", kTermTypeDouble, Double, xCenter),
    NUVRA_TERM("Y center", "0018", kTermTypeDouble, Double, yCenter),
    NUVRA_TERM("horizon float", "0019", kTermTypeDouble, Double, horizonFloat),
    NUVRA_TERM("offset float", "0020", kTermTypeDouble, Double, offsetFloat),
    NUVRA_TERM("spin", "0021", kTermTypeDouble, Double, spin),
    NUVRA_TERM("water style", "0022", kTermTypeInteger, Integer, waterStyle),
    NUVRA_TERM("light X", "0023", kTermTypeDouble, Double, lightX),
    NUVRA_TERM("light Y", "0024", kTermTypeDouble, Double, lightY),
    NUVRA_TERM("light Z", "0025", kTermTypeDouble, Double, lightZ),
    NUVRA_TERM("glitter red", "0026", kTermTypeInteger, Colour, glitterRed),
    NUVRA_TERM("glitter green", "0027", kTermTypeInteger, Colour, glitterGreen),
    NUVRA_TERM("glitter blue", "0028", kTermTypeInteger, Colour, glitterBlue),
    NUVRA_TERM("perspective float", "0029", kTermTypeDouble, Double, perspectiveFloat),
    NUVRA_TERM("altitude float", "0030", kTermTypeDouble, Double, altitudeFloat),
    NUVRA_TERM("waviness float", "0031", kTermTypeDouble, Double, wavinessFloat),
    NUVRA_TERM("complexity float", "0032", kTermTypeDouble, Double, complexityFloat),
    NUVRA_TERM("brilliance float", "0033", kTermTypeDouble, Double, brillianceFloat),
    NUVRA_TERM("blur float", "0034", kTermTypeDouble, Double, blurFloat),
    NUVRA_TERM("size float", "0035", kTermTypeDouble, Double, sizeFloat),
    NUVRA_TERM("height float", "0036", kTermTypeDouble, Double, heightFloat),
    NUVRA_TERM("undulation float", "0037", kTermTypeDouble, Double, undulationFloat),
};
#undef NUVRA_TERM
static_assert(sizeof kKeys / sizeof kKeys[0] == 37);

#define G(n, name) \
  { name, FourCC("GL" #n), 1##n - 100 }

const GlueTerm kGlue[] = {
    G(01, "normal"),       G(02, "procedural +"), G(03, "procedural -"), G(04, "difference"),
    G(05, "lighten"),      G(06, "darken"),       G(07, "add"),          G(08, "subtract"),
    G(09, "multiply"),     G(10, "screen"),       G(11, "hard light"),   G(12, "overlay"),
    G(13, "superlay"),     G(14, "exclusion"),    G(15, "color"),        G(16, "luminance"),
    G(17, "linear light"), G(18, "pin light"),    G(19, "spin light"),   G(20, "vivid a"),
    G(21, "vivid b"),      G(22, "saturation"),   G(23, "hue"),          G(24, "similarity"),
    G(25, "cross"),        G(26, "harsh diff"),   G(27, "soft light"),   G(28, "bright"),
    G(29, "dim"),          G(30, "dodge"),        G(31, "burn"),         G(32, "ace"),
    G(33, "king"),         G(34, "queen"),        G(35, "jack"),         G(36, "and"),
    G(37, "or"),           G(38, "xor"),          G(39, "multibright"),  G(40, "hot"),
    G(41, "cold"),         G(42, "wet"),          G(43, "dry"),          G(44, "up"),
    G(45, "down"),         G(46, "wax"),          G(47, "wane"),         G(48, "north"),
    G(49, "south"),        G(50, "east"),         G(51, "west"),         G(52, "hard mix"),
    G(53, "frontal"),      G(54, "parietal"),     G(55, "temporal"),     G(56, "occipital"),
    G(57, "limbic"),       G(58, "dextrous"),     G(59, "sinister"),     G(62, "screendim"),
    G(63, "starbright"),   G(64, "glow"),         G(65, "reflect"),      G(66, "shimmer"),
    G(67, "lustre"),       G(68, "negation"),     G(69, "contrast negate"),
};
#undef G
static_assert(sizeof kGlue / sizeof kGlue[0] == 67);

// Parameter flags of the terminology layout.
constexpr uint16_t kFlagsOptional = 0x8000;
constexpr uint16_t kFlagsOptionalEnumerated = 0xA000;
constexpr uint16_t kFlagsDirectImage = 0x8000;
constexpr uint16_t kFlagsNoReply = 0x0000;

struct Out {
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v >> 8));
    U8(uint8_t(v));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v >> 16));
    U16(uint16_t(v));
  }
  // A Pascal string (length byte, at most 255 characters).
  void PString(const char* s) {
    size_t n = std::strlen(s);
    if (n > 255) n = 255;
    U8(uint8_t(n));
    b.insert(b.end(), s, s + n);
  }
  void Align() {
    if (b.size() & 1) U8(0);
  }
};

}  // namespace

std::span<const TerminologyKey> TerminologyKeys() { return kKeys; }
std::span<const GlueTerm> GlueTerminology() { return kGlue; }

const TerminologyKey* FindTerminologyKey(uint32_t key) {
  for (const TerminologyKey& k : kKeys)
    if (k.key == key) return &k;
  return nullptr;
}

const TerminologyKey* FindTerminologyName(const char* name) {
  if (!name) return nullptr;
  for (const TerminologyKey& k : kKeys)
    if (std::strcmp(k.name, name) == 0) return &k;
  return nullptr;
}

std::vector<uint8_t> EncodeTerminology() {
  Out o;
  o.U8(1);   // version 1.0
  o.U8(0);
  o.U16(0);  // English
  o.U16(0);  // Roman script
  o.U16(1);  // one suite
  // The suite: vendor, description, id, level, version.
  o.PString("Corvane Labs");
  o.PString("Nuvra 2");
  o.Align();
  o.U32(kTerminologySuite);
  o.U16(1);
  o.U16(1);
  // One event.
  o.U16(1);
  o.PString("Nuvra 2");
  o.PString("Draws lying water");
  o.Align();
  o.U32(kTerminologyEventClass);
  o.U32(kTerminologyEventId);
  o.U32(FourCC("null"));  // no reply
  o.PString("");
  o.Align();
  o.U16(kFlagsNoReply);
  o.U32(kTermTypeImageReference);  // direct parameter: the image
  o.PString("");
  o.Align();
  o.U16(kFlagsDirectImage);
  o.U16(uint16_t(std::size(kKeys)));
  for (const TerminologyKey& k : kKeys) {
    o.PString(k.name);
    o.Align();
    o.U32(k.key);
    o.U32(k.type);
    o.PString("");
    o.Align();
    o.U16(k.value == TermValue::Glue ? kFlagsOptionalEnumerated : kFlagsOptional);
  }
  o.U16(0);  // classes
  o.U16(0);  // comparison operators
  o.U16(1);  // enumerations
  o.U32(kGlueEnumType);
  o.U16(uint16_t(std::size(kGlue)));
  for (const GlueTerm& g : kGlue) {
    o.PString(g.name);
    o.Align();
    o.U32(g.key);
    o.PString("");
    o.Align();
  }
  return o.b;
}

const std::vector<uint8_t>& NuvraTerminologyBytes() {
  static const std::vector<uint8_t> bytes = EncodeTerminology();
  return bytes;
}
