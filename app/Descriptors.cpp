#include "app/Descriptors.h"

#include <cstdio>
#include <cstring>

const DescriptorItem* Descriptor::Find(DescriptorKeyID key) const {
  for (const DescriptorItem& i : items)
    if (i.key == key) return &i;
  return nullptr;
}

void Descriptor::Set(const DescriptorItem& item) {
  for (DescriptorItem& i : items)
    if (i.key == item.key) {
      i = item;
      return;
    }
  items.push_back(item);
}

DescriptorItem IntegerItem(DescriptorKeyID key, int32_t value) {
  DescriptorItem i;
  i.key = key;
  i.type = kDescInteger;
  i.integer = value;
  return i;
}
DescriptorItem FloatItem(DescriptorKeyID key, double value) {
  DescriptorItem i;
  i.key = key;
  i.type = kDescFloat;
  i.number = value;
  return i;
}
DescriptorItem EnumeratedItem(DescriptorKeyID key, DescType type, DescEnum value) {
  DescriptorItem i;
  i.key = key;
  i.type = kDescEnumerated;
  i.enumType = type;
  i.enumValue = value;
  return i;
}
DescriptorItem BooleanItem(DescriptorKeyID key, bool value) {
  DescriptorItem i;
  i.key = key;
  i.type = kDescBoolean;
  i.integer = value ? 1 : 0;
  return i;
}
DescriptorItem TextItem(DescriptorKeyID key, DescType type, std::string text) {
  DescriptorItem i;
  i.key = key;
  i.type = type;
  i.text = std::move(text);
  return i;
}

namespace {

constexpr uint32_t kMagic = FourCC("NDsc");

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, uint32_t(v));
  Put32(b, uint32_t(v >> 32));
}

struct In {
  const uint8_t* p;
  size_t size, pos = 0;
  bool ok = true;
  uint32_t U32() {
    if (!ok || size - pos < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = uint32_t(p[pos]) | uint32_t(p[pos + 1]) << 8 | uint32_t(p[pos + 2]) << 16 |
                 uint32_t(p[pos + 3]) << 24;
    pos += 4;
    return v;
  }
  uint64_t U64() {
    uint64_t lo = U32();
    return lo | uint64_t(U32()) << 32;
  }
};

}  // namespace

std::vector<uint8_t> SerializeDescriptor(const Descriptor& d) {
  std::vector<uint8_t> b;
  Put32(b, kMagic);
  Put32(b, uint32_t(d.items.size()));
  for (const DescriptorItem& i : d.items) {
    Put32(b, i.key);
    Put32(b, i.type);
    uint64_t bits = 0;
    std::memcpy(&bits, &i.number, sizeof bits);
    switch (i.type) {
      case kDescInteger:
      case kDescBoolean:
        Put32(b, uint32_t(i.integer));
        break;
      case kDescFloat:
        Put64(b, bits);
        break;
      case kDescUnitFloat:
        Put32(b, i.unit);
        Put64(b, bits);
        break;
      case kDescEnumerated:
        Put32(b, i.enumType);
        Put32(b, i.enumValue);
        break;
      default:  // text and alias
        Put32(b, uint32_t(i.text.size()));
        b.insert(b.end(), i.text.begin(), i.text.end());
        break;
    }
  }
  return b;
}

bool DeserializeDescriptor(const void* data, size_t size, Descriptor* out) {
  if (!data) return false;
  In in{static_cast<const uint8_t*>(data), size};
  if (in.U32() != kMagic) return false;
  uint32_t count = in.U32();
  Descriptor d;
  for (uint32_t n = 0; n < count && in.ok; ++n) {
    DescriptorItem i;
    i.key = in.U32();
    i.type = in.U32();
    uint64_t bits = 0;
    switch (i.type) {
      case kDescInteger:
      case kDescBoolean:
        i.integer = int32_t(in.U32());
        break;
      case kDescFloat:
        bits = in.U64();
        std::memcpy(&i.number, &bits, sizeof bits);
        break;
      case kDescUnitFloat:
        i.unit = in.U32();
        bits = in.U64();
        std::memcpy(&i.number, &bits, sizeof bits);
        break;
      case kDescEnumerated:
        i.enumType = in.U32();
        i.enumValue = in.U32();
        break;
      case kDescText:
      case kDescAlias: {
        uint32_t len = in.U32();
        if (!in.ok || in.size - in.pos < len) return false;
        i.text.assign(reinterpret_cast<const char*>(in.p + in.pos), len);
        in.pos += len;
        break;
      }
      default:
        return false;
    }
    d.items.push_back(std::move(i));
  }
  if (!in.ok) return false;
  *out = std::move(d);
  return true;
}

std::string KeyText(uint32_t code) {
  std::string s(4, ' ');
  bool printable = true;
  for (int i = 0; i < 4; ++i) {
    char c = char(code >> (24 - 8 * i));
    printable = printable && c >= 0x20 && c < 0x7f;
    s[size_t(i)] = c;
  }
  if (printable) return s;
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", code);
  return buf;
}

bool KeyFromText(const std::string& text, uint32_t* code) {
  if (text.size() == 10 && text[0] == '0' && text[1] == 'x') {
    uint32_t v = 0;
    for (size_t i = 2; i < 10; ++i) {
      char c = text[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v << 4 | uint32_t(d);
    }
    *code = v;
    return true;
  }
  if (text.size() != 4) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < 0x20 || c >= 0x7f) return false;
    v = v << 8 | uint8_t(c);
  }
  *code = v;
  return true;
}
