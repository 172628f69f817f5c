#include "app/ScriptingDictionary.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t size;
  size_t pos = 0;
  bool ok = true;

  bool Need(size_t n) {
    if (!ok || size - pos < n) ok = false;
    return ok;
  }
  uint8_t U8() { return Need(1) ? p[pos++] : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = uint16_t(p[pos] << 8 | p[pos + 1]);
    pos += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t hi = U16();
    return hi << 16 | U16();
  }
  std::string PString() {
    size_t n = U8();
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p + pos), n);
    pos += n;
    return s;
  }
  void Align() {
    if (pos & 1) U8();
  }
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

const DictionaryEvent* ScriptingDictionary::FindEvent(uint32_t eventClass, uint32_t eventId) const {
  for (const DictionaryEvent& e : events)
    if (e.eventClass == eventClass && e.eventId == eventId) return &e;
  return nullptr;
}

const DictionaryEnumeration* ScriptingDictionary::FindEnumeration(uint32_t id) const {
  for (const DictionaryEnumeration& e : enumerations)
    if (e.id == id) return &e;
  return nullptr;
}

bool DecodeScriptingDictionary(const void* data, size_t size, ScriptingDictionary* out,
                               std::string* error) {
  Reader r{static_cast<const uint8_t*>(data), size};
  ScriptingDictionary d;
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!data) return fail("no terminology data");
  r.U8();  // version
  r.U8();
  r.U16();  // language
  r.U16();  // script
  uint16_t suites = r.U16();
  for (uint16_t s = 0; s < suites && r.ok; ++s) {
    std::string vendor = r.PString();
    std::string description = r.PString();
    r.Align();
    uint32_t suiteId = r.U32();
    r.U16();  // level
    r.U16();  // version
    if (s == 0) {
      d.vendor = vendor;
      d.suiteName = description;
      d.suiteId = suiteId;
    }
    uint16_t events = r.U16();
    for (uint16_t e = 0; e < events && r.ok; ++e) {
      DictionaryEvent ev;
      ev.name = r.PString();
      ev.description = r.PString();
      r.Align();
      ev.eventClass = r.U32();
      ev.eventId = r.U32();
      r.U32();  // reply type
      r.PString();
      r.Align();
      r.U16();  // reply flags
      ev.directType = r.U32();
      r.PString();
      r.Align();
      r.U16();  // direct parameter flags
      uint16_t params = r.U16();
      for (uint16_t i = 0; i < params && r.ok; ++i) {
        DictionaryParameter prm;
        prm.name = r.PString();
        r.Align();
        prm.key = r.U32();
        prm.type = r.U32();
        r.PString();
        r.Align();
        prm.flags = r.U16();
        ev.parameters.push_back(std::move(prm));
      }
      d.events.push_back(std::move(ev));
    }
    uint16_t classes = r.U16();
    for (uint16_t c = 0; c < classes && r.ok; ++c) {
      r.PString();
      r.Align();
      r.U32();
      r.PString();
      r.Align();
      uint16_t properties = r.U16();
      for (uint16_t i = 0; i < properties && r.ok; ++i) {
        r.PString();
        r.Align();
        r.U32();
        r.U32();
        r.PString();
        r.Align();
        r.U16();
      }
      uint16_t elements = r.U16();
      for (uint16_t i = 0; i < elements && r.ok; ++i) {
        r.U32();
        uint16_t forms = r.U16();
        for (uint16_t f = 0; f < forms && r.ok; ++f) r.U32();
      }
    }
    uint16_t comparisons = r.U16();
    for (uint16_t c = 0; c < comparisons && r.ok; ++c) {
      r.PString();
      r.Align();
      r.U32();
      r.PString();
      r.Align();
    }
    uint16_t enums = r.U16();
    for (uint16_t n = 0; n < enums && r.ok; ++n) {
      DictionaryEnumeration en;
      en.id = r.U32();
      uint16_t count = r.U16();
      for (uint16_t i = 0; i < count && r.ok; ++i) {
        DictionaryEnumerator item;
        item.name = r.PString();
        r.Align();
        item.key = r.U32();
        r.PString();
        r.Align();
        en.items.push_back(std::move(item));
      }
      d.enumerations.push_back(std::move(en));
    }
  }
  if (!r.ok) return fail("terminology resource ends early");
  *out = std::move(d);
  return true;
}

const DictionaryParameter* FindParameterByKey(const DictionaryEvent& event, uint32_t key) {
  for (const DictionaryParameter& p : event.parameters)
    if (p.key == key) return &p;
  return nullptr;
}

const DictionaryParameter* FindParameterByName(const DictionaryEvent& event,
                                               const std::string& name) {
  for (const DictionaryParameter& p : event.parameters)
    if (SameText(p.name, name)) return &p;
  return nullptr;
}

const DictionaryEnumerator* FindEnumerator(const DictionaryEnumeration& e, uint32_t key) {
  for (const DictionaryEnumerator& i : e.items)
    if (i.key == key) return &i;
  return nullptr;
}

const DictionaryEnumerator* FindEnumeratorByName(const DictionaryEnumeration& e,
                                                 const std::string& name) {
  for (const DictionaryEnumerator& i : e.items)
    if (SameText(i.name, name)) return &i;
  return nullptr;
}
