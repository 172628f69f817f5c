// Scripting descriptors as the host keeps them: an ordered list of keyed,
// typed values. Inside a host handle a descriptor is stored in a small binary
// form of its own (SerializeDescriptor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PluginApi.h"

constexpr DescType kDescInteger = typeInteger;
constexpr DescType kDescFloat = typeFloat;
constexpr DescType kDescUnitFloat = typeUnitFloat;
constexpr DescType kDescBoolean = typeBoolean;
constexpr DescType kDescEnumerated = typeEnumerated;
constexpr DescType kDescText = typeChar;
constexpr DescType kDescAlias = typeAlias;

struct DescriptorItem {
  DescriptorKeyID key = 0;
  DescType type = 0;        // one of the kDesc* types
  int32_t integer = 0;      // integer; boolean as 0 or 1
  double number = 0;        // float and unit float
  uint32_t unit = 0;        // unit float
  DescType enumType = 0;    // enumerated
  DescEnum enumValue = 0;   // enumerated
  std::string text;         // text and alias (a path)
};

struct Descriptor {
  std::vector<DescriptorItem> items;

  const DescriptorItem* Find(DescriptorKeyID key) const;
  // Replaces the item of the same key in place, or appends.
  void Set(const DescriptorItem& item);
};

DescriptorItem IntegerItem(DescriptorKeyID key, int32_t value);
DescriptorItem FloatItem(DescriptorKeyID key, double value);
DescriptorItem EnumeratedItem(DescriptorKeyID key, DescType type, DescEnum value);
DescriptorItem BooleanItem(DescriptorKeyID key, bool value);
DescriptorItem TextItem(DescriptorKeyID key, DescType type, std::string text);

std::vector<uint8_t> SerializeDescriptor(const Descriptor& d);
// False when the bytes are not a serialized descriptor.
bool DeserializeDescriptor(const void* data, size_t size, Descriptor* out);

// "0019" from the key; codes with characters outside printable ASCII are
// written as 0x-prefixed hex.
std::string KeyText(uint32_t code);
// The code of four printable characters ("0019", "GL62") or of KeyText's hex
// form; false for anything else.
bool KeyFromText(const std::string& text, uint32_t* code);
