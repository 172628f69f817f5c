#include "platform/common/PropertyList.h"

#include <cstring>

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void PutProperty(std::vector<uint8_t>& out, uint32_t key, const std::vector<uint8_t>& data) {
  Put32(out, PIVendorPhotoshop);
  Put32(out, key);
  Put32(out, 0);
  Put32(out, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);
}

std::vector<uint8_t> PascalString(const std::string& s) {
  size_t n = s.size() > 255 ? 255 : s.size();
  std::vector<uint8_t> d(n + 1);
  d[0] = uint8_t(n);
  if (n) std::memcpy(d.data() + 1, s.data(), n);
  return d;
}
std::vector<uint8_t> CString(const std::string& s) {
  std::vector<uint8_t> d(s.begin(), s.end());
  d.push_back(0);
  return d;
}
bool ReadPascal(const uint8_t* p, size_t len, std::string* s) {
  if (len < 1 || size_t(p[0]) + 1 > len) return false;
  s->assign(reinterpret_cast<const char*>(p + 1), p[0]);
  return true;
}
bool ReadCString(const uint8_t* p, size_t len, std::string* s) {
  const void* nul = std::memchr(p, 0, len);
  if (!nul) return false;
  s->assign(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(nul) - p));
  return true;
}

}  // namespace

std::string FourCCString(uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(code >> (24 - 8 * i));
  return s;
}

std::vector<uint8_t> EncodePropertyList(const PropertyListInfo& info) {
  std::vector<uint8_t> out;
  Put16(out, 0);  // version
  int count = 8 + (info.hasFilterCases ? 1 : 0);
  Put32(out, uint32_t(count));
  std::vector<uint8_t> d;
  Put32(d, info.kind);
  PutProperty(out, PIKindProperty, d);
  PutProperty(out, PINameProperty, PascalString(info.name));
  PutProperty(out, PICategoryProperty, PascalString(info.category));
  d.clear();
  Put32(d, uint32_t(info.versionMajor) << 16 | info.versionMinor);
  PutProperty(out, PIVersionProperty, d);
  PutProperty(out, PIWin64X86CodeProperty, CString(info.entryPoint));
  d.clear();
  Put32(d, 0);  // terminology version
  Put32(d, info.terminologyClass);
  Put32(d, info.terminologyEvent);
  Put16(d, uint16_t(info.terminologyId));
  for (char c : CString(info.terminologyScope)) d.push_back(uint8_t(c));
  PutProperty(out, PITerminologyProperty, d);
  d.clear();
  Put16(d, info.supportedModes);
  PutProperty(out, PIImageModesProperty, d);
  PutProperty(out, PIEnableInfoProperty, PascalString(info.enableInfo));
  if (info.hasFilterCases) {
    d.clear();
    for (const FilterCaseInfo& c : info.filterCases) {
      d.push_back(c.inputHandling);
      d.push_back(c.outputHandling);
      d.push_back(c.flags1);
      d.push_back(c.flags2);
    }
    PutProperty(out, PIFilterCaseInfoProperty, d);
  }
  return out;
}

bool DecodePropertyList(const void* data, size_t size, PropertyListInfo* info, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p || size < 6) return fail("property list too short");
  if (Get16(p) != 0) return fail("unknown property list version");
  uint32_t count = Get32(p + 2);
  size_t pos = 6;
  *info = PropertyListInfo{};
  for (uint32_t i = 0; i < count; ++i) {
    if (size - pos < 16) return fail("property list ends inside a property header");
    uint32_t key = Get32(p + pos + 4);
    uint32_t len = Get32(p + pos + 12);
    pos += 16;
    if (len > size - pos) return fail("property runs past the end of the list");
    const uint8_t* v = p + pos;
    switch (key) {
      case PIKindProperty:
        if (len < 4) return fail("bad kind property");
        info->kind = Get32(v);
        break;
      case PINameProperty:
        if (!ReadPascal(v, len, &info->name)) return fail("bad name property");
        break;
      case PICategoryProperty:
        if (!ReadPascal(v, len, &info->category)) return fail("bad category property");
        break;
      case PIVersionProperty:
        if (len < 4) return fail("bad version property");
        info->versionMajor = uint16_t(Get32(v) >> 16);
        info->versionMinor = uint16_t(Get32(v));
        break;
      case PIWin64X86CodeProperty:
        if (!ReadCString(v, len, &info->entryPoint)) return fail("bad entry point property");
        break;
      case PIImageModesProperty:
        if (len < 2) return fail("bad modes property");
        info->supportedModes = Get16(v);
        break;
      case PIEnableInfoProperty:
        if (!ReadPascal(v, len, &info->enableInfo)) return fail("bad enable property");
        break;
      case PITerminologyProperty:
        if (len < 15) return fail("bad terminology property");
        info->terminologyClass = Get32(v + 4);
        info->terminologyEvent = Get32(v + 8);
        info->terminologyId = int16_t(Get16(v + 12));
        if (!ReadCString(v + 14, len - 14, &info->terminologyScope))
          return fail("bad terminology scope");
        break;
      case PIFilterCaseInfoProperty:
        if (len < 28) return fail("bad filter case property");
        for (int c = 0; c < 7; ++c) {
          info->filterCases[c] = {v[4 * c], v[4 * c + 1], v[4 * c + 2], v[4 * c + 3]};
        }
        info->hasFilterCases = true;
        break;
      default:
        break;  // unknown properties are skipped
    }
    pos += len;
    while (pos % 4 && pos < size) ++pos;  // properties end on four-byte boundaries
  }
  return true;
}
