// Action files: a recorded filter run as JSON a person can read and edit.
//
//   {
//     "event": "NVL2",
//     "plugin": "Nuvra 2...",
//     "dialog": false,
//     "descriptor": [
//       {"key": "0019", "name": "horizon float", "type": "float", "value": 50.0},
//       {"key": "GLUE", "name": "glue", "type": "enumerated", "enumType": "GLty", "value": "GL62"}
//     ]
//   }
//
// Item types: "integer", "float", "unitFloat" (with "unit"), "boolean",
// "enumerated" (with "enumType"), "text", "alias". "name" is for people; an
// item may give a name without a key, and a type may be left out for keys the
// terminology knows. "plugin" is informational.
#pragma once

#include <string>

#include "app/Descriptors.h"
#include "app/ScriptingDictionary.h"

struct ActionFile {
  uint32_t event = 0;
  std::string pluginName;
  bool dialog = false;
  Descriptor descriptor;
};

// The dictionary the names and types of items are checked against (either
// may be null: then only the file's own content is checked).
struct ActionTerms {
  const ScriptingDictionary* dictionary = nullptr;
  const DictionaryEvent* event = nullptr;
};

std::string WriteActionJson(const ActionFile& action, const ActionTerms& terms);
// False with a reason ("item 3 (\"horizon float\"): value must be a number").
bool ParseActionJson(const std::string& text, const ActionTerms& terms, ActionFile* out,
                     std::string* error);
// Reads and parses a file; errors begin with the file's name.
bool ReadActionFile(const std::string& path, const ActionTerms& terms, ActionFile* out,
                    std::string* error);

// An enumeration value from its enumerator name or key; also keys of the
// enumerators' own pattern (two letters and two digits) within the range of
// the listed numbers, which the plug-in reads although the dictionary gives
// them no name (GL60, GL61).
bool ResolveEnumValue(const DictionaryEnumeration& e, const std::string& text, uint32_t* value);
