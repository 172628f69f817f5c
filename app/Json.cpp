/*
 * Turns JSON text into a tree of JsonValue nodes and such a tree back into text. ParseJson runs
 * one recursive descent over the text with a shared cursor: Value looks at the first character and
 * hands over to String, Number or Literal, or calls itself for the contents of lists and objects.
 * The first failure records its position and unwinds the recursion through false returns.
 * WriteJson walks the tree the other way, choosing one line or several for each container. Whole
 * numbers are carried as int64_t beside the double in both directions, so they survive a round
 * trip exactly.
 */
#include "app/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

JsonValue JsonValue::Null() { return {}; }
JsonValue JsonValue::Bool(bool b) {
  JsonValue v;
  v.kind = Kind::boolean;
  v.boolean = b;
  return v;
}
// Leaves integral false, so Number(3) is written as "3.0" while Integer(3) is written as "3".
JsonValue JsonValue::Number(double d) {
  JsonValue v;
  v.kind = Kind::number;
  v.number = d;
  return v;
}
JsonValue JsonValue::Integer(int64_t i) {
  JsonValue v;
  v.kind = Kind::number;
  // The double is filled in as well, so code that reads only number still works; beyond 2^53 it
  // may be rounded while integer stays exact.
  v.number = double(i);
  v.integral = true;
  v.integer = i;
  return v;
}
JsonValue JsonValue::String(std::string s) {
  JsonValue v;
  v.kind = Kind::string;
  v.text = std::move(s);
  return v;
}
JsonValue JsonValue::Array() {
  JsonValue v;
  v.kind = Kind::array;
  return v;
}
JsonValue JsonValue::Object() {
  JsonValue v;
  v.kind = Kind::object;
  return v;
}

// A linear search in stored order. The parser keeps duplicate keys, so the first one wins here. A
// value that is not an object normally has no members and answers null.
const JsonValue* JsonValue::Find(const std::string& key) const {
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

// Neither looks for an existing key nor changes the kind: start from Object(), or the writer will
// not output the member. The returned reference lasts only until the next Add, which may move the
// vector's storage.
JsonValue& JsonValue::Add(const std::string& key, JsonValue value) {
  members.emplace_back(key, std::move(value));
  return members.back().second;
}

// The names carry their article so that they fit straight into a message.
const char* JsonKindName(JsonValue::Kind kind) {
  switch (kind) {
    case JsonValue::Kind::null: return "null";
    case JsonValue::Kind::boolean: return "a boolean";
    case JsonValue::Kind::number: return "a number";
    case JsonValue::Kind::string: return "a string";
    case JsonValue::Kind::array: return "a list";
    case JsonValue::Kind::object: return "an object";
  }
  return "?";
}

namespace {

// The outermost value has depth 0, so a value inside 64 containers is still read and one inside 65
// is refused. This bounds the recursion of Value, and with it the stack that nested input can use.
constexpr int kMaxDepth = 64;

// The cursor state of one parse. pos never passes s.size(), and a method that answers false has
// already recorded the error. The text is held by reference and must outlive the parser.
struct Parser {
  explicit Parser(const std::string& text) : s(text) {}
  const std::string& s;
  size_t pos = 0;
  int line = 1;
  size_t lineStart = 0;
  std::string error;

  bool Fail(const std::string& what) {
    if (error.empty())
      error = "line " + std::to_string(line) + ", column " + std::to_string(pos - lineStart + 1) +
              ": " + what;
    return false;
  }

  // The only place that counts lines. That is enough because a raw newline inside a string is
  // refused as a control character.
  void SkipSpace() {
    while (pos < s.size()) {
      char c = s[pos];
      if (c == '\n') {
        ++line;
        lineStart = pos + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++pos;
    }
  }

  // On a mismatch pos stays at the start of the word, so the error points there. Text directly
  // after the word, as in "trueish", is left for the caller to refuse.
  bool Literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s.compare(pos, n, word) != 0) return Fail("unexpected text");
    pos += n;
    return true;
  }

  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xc0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += char(0xe0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3f));
      out += char(0x80 | (cp & 0x3f));
    } else {
      out += char(0xf0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3f));
      out += char(0x80 | ((cp >> 6) & 0x3f));
      out += char(0x80 | (cp & 0x3f));
    }
  }

  // Reads exactly four digits with pos just after the "u". The subtraction cannot wrap, since pos
  // is at most s.size().
  bool Hex4(uint32_t* cp) {
    if (s.size() - pos < 4) return Fail("short \\u escape");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s[pos++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
      else return Fail("bad \\u escape");
    }
    *cp = v;
    return true;
  }

  bool String(std::string* out) {
    ++pos;  // opening quote
    while (true) {
      if (pos >= s.size()) return Fail("unterminated string");
      char c = s[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative
      // and be refused.
      if (uint8_t(c) < 0x20) return Fail("control character in string");
      if (c != '\\') {
        *out += c;
        ++pos;
        continue;
      }
      if (++pos >= s.size()) return Fail("unterminated string");
      char e = s[pos++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xd800 && cp < 0xdc00) {
            uint32_t low = 0;
            if (s.compare(pos, 2, "\\u") != 0) return Fail("unpaired surrogate in \\u escape");
            pos += 2;
            if (!Hex4(&low)) return false;
            if (low < 0xdc00 || low >= 0xe000) return Fail("unpaired surrogate in \\u escape");
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          } else if (cp >= 0xdc00 && cp < 0xe000) {
            return Fail("unpaired surrogate in \\u escape");
          }
          AppendUtf8(*out, cp);
          break;
        }
        default:
          return Fail(std::string("bad escape \\") + e);
      }
    }
  }

  // Checks the JSON grammar by hand first, because from_chars alone would also take forms such as
  // "inf" or "1.". The scanned range is then converted independently of the locale.
  bool Number(JsonValue* v) {
    size_t start = pos;
    if (s[pos] == '-') ++pos;
    if (pos >= s.size() || !(s[pos] >= '0' && s[pos] <= '9')) return Fail("bad number");
    // A leading zero stands alone: for "01" the number ends after the 0, and the caller then fails
    // on the 1.
    if (s[pos] == '0') ++pos;
    else
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    bool integral = true;
    if (pos < s.size() && s[pos] == '.') {
      integral = false;
      ++pos;
      if (pos >= s.size() || !(s[pos] >= '0' && s[pos] <= '9')) return Fail("bad number");
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    }
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
      integral = false;
      ++pos;
      if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
      if (pos >= s.size() || !(s[pos] >= '0' && s[pos] <= '9')) return Fail("bad number");
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    }
    v->kind = JsonValue::Kind::number;
    const char* first = s.data() + start;
    const char* last = s.data() + pos;
    // A value beyond the range of a double, such as 1e999, is an error rather than infinity.
    if (std::from_chars(first, last, v->number).ec != std::errc())
      return Fail("number out of range");
    // An integer too large for 64 bits, such as 9223372036854775808, is not an error: integral
    // stays false and only the double holds it.
    if (integral && std::from_chars(first, last, v->integer).ec == std::errc()) v->integral = true;
    return true;
  }

  // Fills a freshly constructed *v and leaves pos just after the value; trailing space is left to
  // the caller.
  bool Value(JsonValue* v, int depth) {
    SkipSpace();
    if (pos >= s.size()) return Fail("unexpected end of text");
    if (depth > kMaxDepth) return Fail("nesting too deep");
    // Taken after the space is skipped, so it names the line of the value's first character.
    v->line = line;
    char c = s[pos];
    if (c == '{') {
      v->kind = JsonValue::Kind::object;
      ++pos;
      SkipSpace();
      if (pos < s.size() && s[pos] == '}') {
        ++pos;
        return true;
      }
      while (true) {
        SkipSpace();
        if (pos >= s.size() || s[pos] != '"') return Fail("expected a member name in quotes");
        std::string key;
        if (!String(&key)) return false;
        SkipSpace();
        if (pos >= s.size() || s[pos] != ':') return Fail("expected ':' after a member name");
        ++pos;
        JsonValue member;
        if (!Value(&member, depth + 1)) return false;
        v->members.emplace_back(std::move(key), std::move(member));
        SkipSpace();
        // After a comma the loop demands another member name, so a trailing comma as in {"a":1,}
        // is refused. Lists do the same through Value, which does not accept "]".
        if (pos < s.size() && s[pos] == ',') {
          ++pos;
          continue;
        }
        if (pos < s.size() && s[pos] == '}') {
          ++pos;
          return true;
        }
        return Fail("expected ',' or '}' in an object");
      }
    }
    if (c == '[') {
      v->kind = JsonValue::Kind::array;
      ++pos;
      SkipSpace();
      if (pos < s.size() && s[pos] == ']') {
        ++pos;
        return true;
      }
      while (true) {
        JsonValue item;
        if (!Value(&item, depth + 1)) return false;
        v->items.push_back(std::move(item));
        SkipSpace();
        if (pos < s.size() && s[pos] == ',') {
          ++pos;
          continue;
        }
        if (pos < s.size() && s[pos] == ']') {
          ++pos;
          return true;
        }
        return Fail("expected ',' or ']' in a list");
      }
    }
    if (c == '"') {
      v->kind = JsonValue::Kind::string;
      return String(&v->text);
    }
    if (c == 't') {
      v->kind = JsonValue::Kind::boolean;
      v->boolean = true;
      return Literal("true");
    }
    if (c == 'f') {
      v->kind = JsonValue::Kind::boolean;
      return Literal("false");
    }
    if (c == 'n') return Literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return Number(v);
    return Fail(std::string("unexpected character '") + c + "'");
  }
};

void WriteString(std::string& out, const std::string& s) {
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

bool IsScalar(const JsonValue& v) {
  return v.kind != JsonValue::Kind::array && v.kind != JsonValue::Kind::object;
}

// indent is the indentation of the line the value starts on; the caller has already written it, so
// only the following lines are padded here.
void Write(std::string& out, const JsonValue& v, int indent) {
  switch (v.kind) {
    case JsonValue::Kind::null: out += "null"; return;
    case JsonValue::Kind::boolean: out += v.boolean ? "true" : "false"; return;
    case JsonValue::Kind::number:
      // Goes through integer, not number, to keep all digits of values beyond 2^53.
      if (v.integral) out += std::to_string(v.integer);
      else out += FormatJsonDouble(v.number);
      return;
    case JsonValue::Kind::string: WriteString(out, v.text); return;
    case JsonValue::Kind::array:
    case JsonValue::Kind::object: break;
  }
  bool isObject = v.kind == JsonValue::Kind::object;
  size_t count = isObject ? v.members.size() : v.items.size();
  if (count == 0) {
    out += isObject ? "{}" : "[]";
    return;
  }
  // An empty container also counts as non-scalar, so [[], 1] is spread over several lines while
  // [1, 2] stays on one.
  bool flat = true;
  for (size_t i = 0; i < count && flat; ++i)
    flat = IsScalar(isObject ? v.members[i].second : v.items[i]);
  out += isObject ? '{' : '[';
  std::string pad(size_t(indent + 2), ' ');
  for (size_t i = 0; i < count; ++i) {
    if (i) out += flat ? ", " : ",";
    if (!flat) {
      out += '\n';
      out += pad;
    }
    if (isObject) {
      WriteString(out, v.members[i].first);
      out += ": ";
      Write(out, v.members[i].second, indent + 2);
    } else {
      Write(out, v.items[i], indent + 2);
    }
  }
  if (!flat) {
    out += '\n';
    out += std::string(size_t(indent), ' ');
  }
  out += isObject ? '}' : ']';
}

}  // namespace

bool ParseJson(const std::string& text, JsonValue* out, std::string* error) {
  Parser p(text);
  // Parsed into a local, so *out is untouched when the text turns out to be bad, even at its very
  // end.
  JsonValue v;
  bool ok = p.Value(&v, 0);
  if (ok) {
    p.SkipSpace();
    if (p.pos != text.size()) ok = p.Fail("unexpected text after the end");
  }
  if (!ok) {
    if (error) *error = p.error;
    return false;
  }
  *out = std::move(v);
  return true;
}

std::string WriteJson(const JsonValue& value) {
  std::string out;
  Write(out, value, 0);
  out += '\n';
  return out;
}

// Infinities and NaN have no JSON form and become null, so they read back as a null value, not a
// number.
std::string FormatJsonDouble(double d) {
  if (!std::isfinite(d)) return "null";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  // 3 becomes "3.0", which the parser reads as non-integral again; text with an exponent, such as
  // "1e+30", already does and is left alone.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}
