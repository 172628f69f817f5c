// The plug-in property list ("PiPL"): how a plug-in describes itself to a
// host before any call. Stored as a list of (vendor, key, id, length, data)
// properties, each padded to four bytes, little-endian on this platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Filter-case handling of one of the seven filter cases.
struct FilterCaseInfo {
  uint8_t inputHandling;   // 1 straight data
  uint8_t outputHandling;  // 1 straight data
  uint8_t flags1;          // bit 0: the host need not copy the source into the destination
  uint8_t flags2;
};
enum : uint8_t { inStraightData = 1, outStraightData = 1, PIFilterDontCopyToDestinationBit = 0 };

struct PropertyListInfo {
  uint32_t kind = 0;          // '8BFM' for a filter
  std::string name;           // menu item
  std::string category;       // submenu
  uint16_t versionMajor = 0, versionMinor = 0;
  std::string entryPoint;     // the 64-bit entry point
  uint16_t supportedModes = 0;  // bit per mode: 1 << plugInMode*
  std::string enableInfo;     // the enabling expression
  uint32_t terminologyClass = 0, terminologyEvent = 0;
  int16_t terminologyId = 0;
  std::string terminologyScope;
  bool hasFilterCases = false;
  FilterCaseInfo filterCases[7] = {};
};

// Property keys.
constexpr uint32_t PIKindProperty = 0x6b696e64;       // 'kind'
constexpr uint32_t PINameProperty = 0x6e616d65;       // 'name'
constexpr uint32_t PICategoryProperty = 0x63617467;   // 'catg'
constexpr uint32_t PIVersionProperty = 0x76657273;    // 'vers'
constexpr uint32_t PIWin64X86CodeProperty = 0x38363634;  // '8664'
constexpr uint32_t PIImageModesProperty = 0x6d6f6465;  // 'mode'
constexpr uint32_t PIEnableInfoProperty = 0x656e626c;  // 'enbl'
constexpr uint32_t PITerminologyProperty = 0x6873746d;  // 'hstm'
constexpr uint32_t PIFilterCaseInfoProperty = 0x66696369;  // 'fici'
constexpr uint32_t PIVendorPhotoshop = 0x3842494d;     // '8BIM'
constexpr uint32_t PIPropertyListType = 0x5069504c;    // 'PiPL'

std::vector<uint8_t> EncodePropertyList(const PropertyListInfo& info);
// False with a reason when the data is not a well-formed property list.
bool DecodePropertyList(const void* data, size_t size, PropertyListInfo* info, std::string* error);
// "8BFM" from 0x3842464d.
std::string FourCCString(uint32_t code);
