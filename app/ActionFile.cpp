#include "app/ActionFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/Json.h"

namespace {

struct TypeName {
  DescType type;
  const char* name;
};
const TypeName kTypeNames[] = {
    {kDescInteger, "integer"}, {kDescFloat, "float"},     {kDescUnitFloat, "unitFloat"},
    {kDescBoolean, "boolean"}, {kDescEnumerated, "enumerated"}, {kDescText, "text"},
    {kDescAlias, "alias"},
};

const char* NameOfType(DescType t) {
  for (const TypeName& n : kTypeNames)
    if (n.type == t) return n.name;
  return nullptr;
}
bool TypeOfName(const std::string& name, DescType* t) {
  for (const TypeName& n : kTypeNames)
    if (name == n.name) {
      *t = n.type;
      return true;
    }
  return false;
}

// The descriptor type a dictionary parameter takes (enumerated for the ids of
// the dictionary's enumerations); 0 when the host does not know it.
DescType ParameterDescType(const DictionaryParameter& p, const ScriptingDictionary* d) {
  if (p.type == typeInteger) return kDescInteger;
  if (p.type == typeFloat) return kDescFloat;
  if (p.type == FourCC("bool")) return kDescBoolean;
  if (p.type == typeChar) return kDescText;
  if (p.type == FourCC("alis")) return kDescAlias;
  if (p.type == FourCC("UntF")) return kDescUnitFloat;
  if (d && d->FindEnumeration(p.type)) return kDescEnumerated;
  return 0;
}

JsonValue FloatValue(double v) {
  if (std::isnan(v)) return JsonValue::String("nan");
  if (std::isinf(v)) return JsonValue::String(v > 0 ? "inf" : "-inf");
  return JsonValue::Number(v);
}

bool ReadFloat(const JsonValue& v, double* out) {
  if (v.kind == JsonValue::Kind::number) {
    *out = v.number;
    return true;
  }
  if (v.kind == JsonValue::Kind::string) {
    if (v.text == "nan") *out = std::nan("");
    else if (v.text == "inf") *out = HUGE_VAL;
    else if (v.text == "-inf") *out = -HUGE_VAL;
    else return false;
    return true;
  }
  return false;
}

// Text of a descriptor as a JSON string: valid UTF-8 stays, other bytes are
// read as Latin-1.
std::string AsUtf8(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = n > 0 && i + n <= s.size();
    for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    if (valid) {
      out.append(s, i, n);
      i += n;
    } else {
      out += char(0xc0 | (c >> 6));
      out += char(0x80 | (c & 0x3f));
      ++i;
    }
  }
  return out;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

bool ResolveEnumValue(const DictionaryEnumeration& e, const std::string& text, uint32_t* value) {
  if (const DictionaryEnumerator* byName = FindEnumeratorByName(e, text)) {
    *value = byName->key;
    return true;
  }
  uint32_t code = 0;
  if (!KeyFromText(text, &code)) return false;
  if (FindEnumerator(e, code)) {
    *value = code;
    return true;
  }
  // Two letters and two digits, like the listed keys, inside their range.
  auto digits = [](uint32_t k, int* n) {
    char a = char(k >> 8), b = char(k);
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    *n = (a - '0') * 10 + (b - '0');
    return true;
  };
  int wanted = 0;
  if (e.items.empty() || !digits(code, &wanted)) return false;
  int lo = 100, hi = -1;
  for (const DictionaryEnumerator& i : e.items) {
    int n = 0;
    if ((i.key >> 16) != (code >> 16) || !digits(i.key, &n)) return false;
    lo = n < lo ? n : lo;
    hi = n > hi ? n : hi;
  }
  if (wanted < lo || wanted > hi) return false;
  *value = code;
  return true;
}

std::string WriteActionJson(const ActionFile& action, const ActionTerms& terms) {
  JsonValue root = JsonValue::Object();
  root.Add("event", JsonValue::String(KeyText(action.event)));
  if (!action.pluginName.empty()) root.Add("plugin", JsonValue::String(action.pluginName));
  root.Add("dialog", JsonValue::Bool(action.dialog));
  JsonValue& list = root.Add("descriptor", JsonValue::Array());
  for (const DescriptorItem& i : action.descriptor.items) {
    JsonValue item = JsonValue::Object();
    item.Add("key", JsonValue::String(KeyText(i.key)));
    const DictionaryParameter* p = terms.event ? FindParameterByKey(*terms.event, i.key) : nullptr;
    if (p) item.Add("name", JsonValue::String(p->name));
    const char* typeName = NameOfType(i.type);
    item.Add("type", JsonValue::String(typeName ? typeName : KeyText(i.type)));
    switch (i.type) {
      case kDescInteger: item.Add("value", JsonValue::Integer(i.integer)); break;
      case kDescFloat: item.Add("value", FloatValue(i.number)); break;
      case kDescUnitFloat:
        item.Add("unit", JsonValue::String(KeyText(i.unit)));
        item.Add("value", FloatValue(i.number));
        break;
      case kDescBoolean: item.Add("value", JsonValue::Bool(i.integer != 0)); break;
      case kDescEnumerated:
        item.Add("enumType", JsonValue::String(KeyText(i.enumType)));
        item.Add("value", JsonValue::String(KeyText(i.enumValue)));
        break;
      default: item.Add("value", JsonValue::String(AsUtf8(i.text))); break;
    }
    list.items.push_back(std::move(item));
  }
  return WriteJson(root);
}

bool ParseActionJson(const std::string& text, const ActionTerms& terms, ActionFile* out,
                     std::string* error) {
  JsonValue root;
  std::string why;
  if (!ParseJson(text, &root, &why)) {
    *error = "not valid JSON: " + why;
    return false;
  }
  if (root.kind != JsonValue::Kind::object) {
    *error = "an action file holds one JSON object";
    return false;
  }
  ActionFile a;
  for (const auto& [name, value] : root.members) {
    if (name != "event" && name != "plugin" && name != "dialog" && name != "descriptor") {
      *error = "unknown member " + Quoted(name) +
               " (an action has \"event\", \"plugin\", \"dialog\" and \"descriptor\")";
      return false;
    }
  }
  const JsonValue* event = root.Find("event");
  if (!event || event->kind != JsonValue::Kind::string || !KeyFromText(event->text, &a.event)) {
    *error = "\"event\" must be a four-character code such as \"NVL2\"";
    return false;
  }
  if (terms.event && a.event != terms.event->eventId) {
    *error = "the action is for event " + Quoted(event->text) + ", the plug-in plays " +
             Quoted(KeyText(terms.event->eventId));
    return false;
  }
  if (const JsonValue* plugin = root.Find("plugin")) {
    if (plugin->kind != JsonValue::Kind::string) {
      *error = "\"plugin\" must be a string";
      return false;
    }
    a.pluginName = plugin->text;
  }
  if (const JsonValue* dialog = root.Find("dialog")) {
    if (dialog->kind != JsonValue::Kind::boolean) {
      *error = "\"dialog\" must be true or false";
      return false;
    }
    a.dialog = dialog->boolean;
  }
  const JsonValue* list = root.Find("descriptor");
  if (!list || list->kind != JsonValue::Kind::array) {
    *error = "\"descriptor\" must be a list of items";
    return false;
  }

  for (size_t n = 0; n < list->items.size(); ++n) {
    const JsonValue& v = list->items[n];
    std::string where = "item " + std::to_string(n + 1) + " (line " + std::to_string(v.line) + ")";
    auto fail = [&](const std::string& what) {
      *error = where + ": " + what;
      return false;
    };
    if (v.kind != JsonValue::Kind::object) return fail("an item must be an object");
    for (const auto& [name, value] : v.members) {
      static const char* const kAllowed[] = {"key", "name", "type", "value", "enumType", "unit"};
      bool known = false;
      for (const char* k : kAllowed) known = known || name == k;
      if (!known) return fail("unknown member " + Quoted(name));
    }
    const JsonValue* key = v.Find("key");
    const JsonValue* name = v.Find("name");
    const JsonValue* type = v.Find("type");
    const JsonValue* value = v.Find("value");
    if (key && key->kind != JsonValue::Kind::string) return fail("\"key\" must be a string");
    if (name && name->kind != JsonValue::Kind::string) return fail("\"name\" must be a string");
    if (type && type->kind != JsonValue::Kind::string) return fail("\"type\" must be a string");

    DescriptorItem item;
    const DictionaryParameter* param = nullptr;
    if (key) {
      if (!KeyFromText(key->text, &item.key))
        return fail("\"key\" must be four characters, not " + Quoted(key->text));
      where = "item " + std::to_string(n + 1) + " (" + Quoted(key->text) + ")";
      if (terms.event) param = FindParameterByKey(*terms.event, item.key);
      if (param && name && FindParameterByName(*terms.event, name->text) != param)
        return fail("name " + Quoted(name->text) + " does not match key " + Quoted(key->text) +
                    " (" + Quoted(param->name) + ")");
    } else if (name) {
      if (!terms.event) return fail("an item without \"key\" needs the plug-in's terminology");
      param = FindParameterByName(*terms.event, name->text);
      if (!param) return fail("unknown name " + Quoted(name->text) + " and no \"key\"");
      item.key = param->key;
    } else {
      return fail("an item needs a \"key\" or a \"name\"");
    }
    if (param) where = "item " + std::to_string(n + 1) + " (" + Quoted(param->name) + ")";

    DescType expected = param ? ParameterDescType(*param, terms.dictionary) : 0;
    if (type) {
      if (!TypeOfName(type->text, &item.type))
        return fail("unknown type " + Quoted(type->text) +
                    " (integer, float, unitFloat, boolean, enumerated, text or alias)");
      if (expected && item.type != expected)
        return fail("type " + Quoted(type->text) + " does not match the terminology's " +
                    Quoted(NameOfType(expected)));
    } else if (expected) {
      item.type = expected;
    } else {
      return fail("\"type\" is missing");
    }
    if (!value) return fail("\"value\" is missing");

    switch (item.type) {
      case kDescInteger:
        if (value->kind != JsonValue::Kind::number || !value->integral ||
            value->integer < INT32_MIN || value->integer > INT32_MAX)
          return fail("value must be a whole number from -2147483648 to 2147483647");
        item.integer = int32_t(value->integer);
        break;
      case kDescFloat:
        if (!ReadFloat(*value, &item.number)) return fail("value must be a number");
        break;
      case kDescUnitFloat: {
        const JsonValue* unit = v.Find("unit");
        if (!unit || unit->kind != JsonValue::Kind::string || !KeyFromText(unit->text, &item.unit))
          return fail("a unitFloat needs a four-character \"unit\"");
        if (!ReadFloat(*value, &item.number)) return fail("value must be a number");
        break;
      }
      case kDescBoolean:
        if (value->kind != JsonValue::Kind::boolean) return fail("value must be true or false");
        item.integer = value->boolean ? 1 : 0;
        break;
      case kDescEnumerated: {
        const JsonValue* enumType = v.Find("enumType");
        if (enumType) {
          if (enumType->kind != JsonValue::Kind::string || !KeyFromText(enumType->text, &item.enumType))
            return fail("\"enumType\" must be a four-character code");
          if (param && item.enumType != param->type)
            return fail("enumType " + Quoted(enumType->text) + " does not match the terminology's " +
                        Quoted(KeyText(param->type)));
        } else if (param) {
          item.enumType = param->type;
        } else {
          return fail("\"enumType\" is missing");
        }
        if (value->kind != JsonValue::Kind::string) return fail("value must be a string");
        const DictionaryEnumeration* e =
            terms.dictionary ? terms.dictionary->FindEnumeration(item.enumType) : nullptr;
        // A name of the enumeration, or any four-character code: the host
        // records whatever code the plug-in handed back (the plug-in writes
        // "<NO>" for a glue outside 1..69 and reads a code it does not know
        // as glue 0), so every recorded action plays back.
        if (!(e && ResolveEnumValue(*e, value->text, &item.enumValue)) &&
            !KeyFromText(value->text, &item.enumValue)) {
          if (e)
            return fail("unknown value " + Quoted(value->text) + " of " +
                        Quoted(KeyText(item.enumType)) +
                        " (a name or key it lists, or a four-character code)");
          return fail("value must be a four-character code");
        }
        break;
      }
      default:
        if (value->kind != JsonValue::Kind::string) return fail("value must be a string");
        item.text = value->text;
        break;
    }
    if (const DescriptorItem* earlier = a.descriptor.Find(item.key)) {
      (void)earlier;
      return fail("key " + Quoted(KeyText(item.key)) + " appears more than once");
    }
    a.descriptor.items.push_back(std::move(item));
  }
  *out = std::move(a);
  return true;
}

bool ReadActionFile(const std::string& path, const ActionTerms& terms, ActionFile* out,
                    std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *error = path + ": cannot read";
    return false;
  }
  std::string why;
  if (!ParseActionJson(text.str(), terms, out, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}
