// Scripting values from the command line: "--set NAME=VALUE", where NAME is a
// parameter's name in the plug-in's terminology ("horizon float") or its
// four-character key ("0019"), and VALUE is read by the parameter's type.
#pragma once

#include <string>

#include "app/Descriptors.h"
#include "app/ScriptingDictionary.h"

// Adds (or replaces) the item an assignment names. False with a reason for an
// unknown name or a value the parameter's type cannot take.
bool ApplySetting(const std::string& assignment, const ScriptingDictionary& dictionary,
                  const DictionaryEvent& event, Descriptor* descriptor, std::string* error);

// The type of a parameter in words ("integer", "float", "one of GLty").
std::string ParameterTypeWords(const DictionaryParameter& p, const ScriptingDictionary& d);
