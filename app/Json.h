// A small JSON reader and writer for the host's action files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  double number = 0;
  bool integral = false;  // a number written without fraction or exponent that fits in 64 bits
  int64_t integer = 0;    // its value when integral
  std::string text;       // a string's characters (UTF-8)
  std::vector<JsonValue> items;                            // an array's elements
  std::vector<std::pair<std::string, JsonValue>> members;  // an object's members, in order
  int line = 0;  // where the value begins in the parsed text (1-based)

  // Declared here and defined where JsonValue is complete: libstdc++'s C++20
  // vector would otherwise instantiate its members for the member pair type
  // while JsonValue is still incomplete (clang refuses that).
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  static JsonValue Null();
  static JsonValue Bool(bool b);
  static JsonValue Number(double d);
  static JsonValue Integer(int64_t i);
  static JsonValue String(std::string s);
  static JsonValue Array();
  static JsonValue Object();

  // The member of an object, or null when absent.
  const JsonValue* Find(const std::string& key) const;
  // Appends an object member.
  JsonValue& Add(const std::string& key, JsonValue value);
};

const char* JsonKindName(JsonValue::Kind kind);

// Parses a whole JSON text. On failure answers false with "line L, column C:
// what went wrong".
bool ParseJson(const std::string& text, JsonValue* out, std::string* error);

// Writes a value with two-space indentation; objects and arrays that hold only
// scalars are kept on one line. Ends with a newline.
std::string WriteJson(const JsonValue& value);

// The shortest text that reads back as the same double, with ".0" added to
// whole numbers so the text still reads as a float.
std::string FormatJsonDouble(double d);
