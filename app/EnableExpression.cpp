#include "app/EnableExpression.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/PluginApi.h"

namespace {

struct ModeName {
  int32_t mode;
  const char* constant;
  const char* display;
};
const ModeName kModes[] = {
    {plugInModeBitmap, "BitmapMode", "Bitmap"},
    {plugInModeGrayScale, "GrayScaleMode", "Gray"},
    {plugInModeIndexedColor, "IndexedColorMode", "Indexed"},
    {plugInModeRGBColor, "RGBMode", "RGB"},
    {plugInModeCMYKColor, "CMYKMode", "CMYK"},
    {plugInModeHSLColor, "HSLMode", "HSL"},
    {plugInModeHSBColor, "HSBMode", "HSB"},
    {plugInModeMultichannel, "MultichannelMode", "Multichannel"},
    {plugInModeDuotone, "DuotoneMode", "Duotone"},
    {plugInModeLabColor, "LabMode", "Lab"},
    {plugInModeGray16, "Gray16Mode", "Gray16"},
    {plugInModeRGB48, "RGB48Mode", "RGB48"},
    {plugInModeLab48, "Lab48Mode", "Lab48"},
    {plugInModeCMYK64, "CMYK64Mode", "CMYK64"},
    {plugInModeDeepMultichannel, "DeepMultichannelMode", "DeepMultichannel"},
    {plugInModeDuotone16, "Duotone16Mode", "Duotone16"},
    {plugInModeRGB96, "RGB96Mode", "RGB96"},
    {plugInModeGray32, "Gray32Mode", "Gray32"},
};

struct Parser {
  const std::string& s;
  const EnableContext& ctx;
  size_t pos = 0;
  std::string error;
  int depth = 0;

  Parser(const std::string& text, const EnableContext& c) : s(text), ctx(c) {}

  bool Fail(const std::string& what) {
    if (error.empty()) error = what + " at character " + std::to_string(pos + 1);
    return false;
  }
  void Space() {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  }
  bool Accept(const char* token) {
    Space();
    size_t n = std::strlen(token);
    if (s.compare(pos, n, token) != 0) return false;
    // A word token must not run on into an identifier.
    if (std::isalpha(static_cast<unsigned char>(token[0])) && pos + n < s.size() &&
        (std::isalnum(static_cast<unsigned char>(s[pos + n])) || s[pos + n] == '_'))
      return false;
    pos += n;
    return true;
  }

  bool Identifier(std::string* name) {
    Space();
    size_t start = pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_'))
      ++pos;
    *name = s.substr(start, pos - start);
    return !name->empty();
  }

  bool Operand(int64_t* value) {
    Space();
    if (pos < s.size() && (std::isdigit(static_cast<unsigned char>(s[pos])) || s[pos] == '-')) {
      char* end = nullptr;
      long long v = std::strtoll(s.c_str() + pos, &end, 10);
      if (end == s.c_str() + pos) return Fail("bad number");
      pos = size_t(end - s.c_str());
      *value = v;
      return true;
    }
    std::string name;
    if (!Identifier(&name)) return Fail("expected a name or a number");
    if (name == "PSHOP_ImageMode") *value = ctx.imageMode;
    else if (name == "PSHOP_ImageDepth") *value = ctx.imageDepth;
    else if (name == "PSHOP_HasAlpha") *value = ctx.hasAlpha;
    else if (name == "PSHOP_HasSelection") *value = ctx.hasSelection;
    else if (name == "true") *value = 1;
    else if (name == "false") *value = 0;
    else {
      for (const ModeName& m : kModes)
        if (name == m.constant) {
          *value = m.mode;
          return true;
        }
      return Fail("unknown name \"" + name + "\"");
    }
    return true;
  }

  bool Or(bool* v) {
    if (!And(v)) return false;
    while (Accept("||")) {
      bool r = false;
      if (!And(&r)) return false;
      *v = *v || r;
    }
    return true;
  }
  bool And(bool* v) {
    if (!Unary(v)) return false;
    while (Accept("&&")) {
      bool r = false;
      if (!Unary(&r)) return false;
      *v = *v && r;
    }
    return true;
  }
  bool Unary(bool* v) {
    if (++depth > 100) return Fail("expression nested too deeply");
    bool ok;
    if (Accept("!")) {
      ok = Unary(v);
      if (ok) *v = !*v;  // after a failed operand *v holds nothing
    } else {
      ok = Primary(v);
    }
    --depth;
    return ok;
  }
  bool Primary(bool* v) {
    if (Accept("(")) {
      if (!Or(v)) return false;
      if (!Accept(")")) return Fail("expected ')'");
      return true;
    }
    if (Accept("in")) {
      if (!Accept("(")) return Fail("expected '(' after in");
      int64_t subject;
      if (!Operand(&subject)) return false;
      *v = false;
      while (Accept(",")) {
        int64_t candidate;
        if (!Operand(&candidate)) return false;
        if (candidate == subject) *v = true;
      }
      if (!Accept(")")) return Fail("expected ')' closing in");
      return true;
    }
    int64_t a;
    if (!Operand(&a)) return false;
    static const char* const kOps[] = {"==", "!=", "<=", ">=", "<", ">"};
    for (const char* op : kOps) {
      if (!Accept(op)) continue;
      int64_t b;
      if (!Operand(&b)) return false;
      std::string o = op;
      *v = o == "==" ? a == b : o == "!=" ? a != b : o == "<=" ? a <= b : o == ">=" ? a >= b
           : o == "<" ? a < b : a > b;
      return true;
    }
    *v = a != 0;
    return true;
  }
};

}  // namespace

bool EvaluateEnableExpression(const std::string& expression, const EnableContext& context,
                              bool* enabled, std::string* error) {
  Parser p(expression, context);
  bool v = false;
  bool ok = p.Or(&v);
  if (ok) {
    p.Space();
    if (p.pos != expression.size()) ok = p.Fail("unexpected text");
  }
  if (!ok) {
    if (error) *error = p.error;
    return false;
  }
  *enabled = v;
  return true;
}

const char* ModeConstantName(int32_t mode) {
  for (const ModeName& m : kModes)
    if (m.mode == mode) return m.constant;
  return "UnknownMode";
}

const char* ModeDisplayName(int32_t mode) {
  for (const ModeName& m : kModes)
    if (m.mode == mode) return m.display;
  return "unknown";
}
