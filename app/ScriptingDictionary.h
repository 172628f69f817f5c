// A plug-in's scripting dictionary, decoded from its terminology resource
// ('aete', Apple event terminology layout, big-endian): the events with their
// parameters and the enumerations their values come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DictionaryParameter {
  std::string name;  // "horizon float"
  uint32_t key = 0;  // '0019'
  uint32_t type = 0; // 'long', 'doub', an enumeration id, ...
  uint16_t flags = 0;
};

struct DictionaryEnumerator {
  std::string name;  // "screendim"
  uint32_t key = 0;  // 'GL62'
};

struct DictionaryEnumeration {
  uint32_t id = 0;  // 'GLty'
  std::vector<DictionaryEnumerator> items;
};

struct DictionaryEvent {
  std::string name, description;
  uint32_t eventClass = 0, eventId = 0;
  uint32_t directType = 0;
  std::vector<DictionaryParameter> parameters;
};

struct ScriptingDictionary {
  std::string vendor, suiteName;
  uint32_t suiteId = 0;
  std::vector<DictionaryEvent> events;
  std::vector<DictionaryEnumeration> enumerations;

  const DictionaryEvent* FindEvent(uint32_t eventClass, uint32_t eventId) const;
  const DictionaryEnumeration* FindEnumeration(uint32_t id) const;
};

// False with a reason when the bytes are not a well-formed terminology resource.
bool DecodeScriptingDictionary(const void* data, size_t size, ScriptingDictionary* out,
                               std::string* error);

// The parameter of an event by key, or by name (compared without regard to case).
const DictionaryParameter* FindParameterByKey(const DictionaryEvent& event, uint32_t key);
const DictionaryParameter* FindParameterByName(const DictionaryEvent& event, const std::string& name);
// The enumerator of an enumeration by key, or by name (without regard to case).
const DictionaryEnumerator* FindEnumerator(const DictionaryEnumeration& e, uint32_t key);
const DictionaryEnumerator* FindEnumeratorByName(const DictionaryEnumeration& e,
                                                 const std::string& name);
