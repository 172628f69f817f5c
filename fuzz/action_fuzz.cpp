// The action-file reader over any text, checked against the plug-in's
// dictionary and without one. An action it takes must write out and read
// back as the same action.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/ActionFile.h"
#include "app/Descriptors.h"
#include "fuzz/FuzzSupport.h"

namespace {

void RoundTrip(const std::string& text, const ActionTerms& terms) {
  ActionFile action;
  std::string error;
  if (!ParseActionJson(text, terms, &action, &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return;
  }
  const std::string written = WriteActionJson(action, terms);
  ActionFile again;
  if (!ParseActionJson(written, terms, &again, &error)) {
    std::fprintf(stderr, "the written action does not read back (%s):\n%s\n", error.c_str(),
                 written.c_str());
    __builtin_trap();
  }
  // Texts that are not UTF-8 are written as Latin-1, so the first writing
  // may change them; from then on an action stays as it is.
  const std::string rewritten = WriteActionJson(again, terms);
  if (again.event != action.event || again.dialog != action.dialog ||
      again.descriptor.items.size() != action.descriptor.items.size() || rewritten != written) {
    std::fprintf(stderr, "the action read back differs:\n%s\nread back:\n%s\n", written.c_str(),
                 rewritten.c_str());
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RoundTrip(text, fuzz::StaticTerms());
  RoundTrip(text, ActionTerms{});
  return 0;
}
