#include "app/ScriptOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app/ActionFile.h"

namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool ParseInteger(const std::string& s, int32_t* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
  *out = int32_t(v);
  return true;
}

bool ParseFloat(const std::string& s, double* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (errno || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

std::string ParameterTypeWords(const DictionaryParameter& p, const ScriptingDictionary& d) {
  if (p.type == typeInteger) return "integer";
  if (p.type == typeFloat) return "float";
  if (p.type == FourCC("bool")) return "boolean";
  if (p.type == typeChar) return "text";
  if (d.FindEnumeration(p.type)) return "one of " + KeyText(p.type);
  return KeyText(p.type);
}

bool ApplySetting(const std::string& assignment, const ScriptingDictionary& dictionary,
                  const DictionaryEvent& event, Descriptor* descriptor, std::string* error) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    *error = "--set wants NAME=VALUE, not \"" + assignment + "\"";
    return false;
  }
  std::string name = Trim(assignment.substr(0, eq));
  std::string value = Trim(assignment.substr(eq + 1));
  const DictionaryParameter* p = FindParameterByName(event, name);
  uint32_t key = 0;
  if (!p && KeyFromText(name, &key)) p = FindParameterByKey(event, key);
  if (!p) {
    *error = "unknown scripting name \"" + name + "\" (\"nuvra info\" lists them)";
    return false;
  }
  auto bad = [&](const std::string& wanted) {
    *error = "--set " + p->name + ": \"" + value + "\" is not " + wanted;
    return false;
  };
  if (p->type == typeInteger) {
    int32_t v = 0;
    if (!ParseInteger(value, &v)) return bad("a whole number");
    descriptor->Set(IntegerItem(p->key, v));
  } else if (p->type == typeFloat) {
    double v = 0;
    if (!ParseFloat(value, &v)) return bad("a number");
    descriptor->Set(FloatItem(p->key, v));
  } else if (p->type == FourCC("bool")) {
    if (value == "true" || value == "1" || value == "yes") descriptor->Set(BooleanItem(p->key, true));
    else if (value == "false" || value == "0" || value == "no") descriptor->Set(BooleanItem(p->key, false));
    else return bad("true or false");
  } else if (p->type == typeChar) {
    descriptor->Set(TextItem(p->key, kDescText, value));
  } else if (const DictionaryEnumeration* e = dictionary.FindEnumeration(p->type)) {
    uint32_t v = 0;
    if (!ResolveEnumValue(*e, value, &v)) return bad("a name or key of " + KeyText(p->type));
    descriptor->Set(EnumeratedItem(p->key, p->type, v));
  } else {
    *error = "--set " + p->name + ": the host cannot set values of type " + KeyText(p->type);
    return false;
  }
  return true;
}
