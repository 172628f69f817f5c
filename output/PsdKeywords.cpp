#include "output/PsdKeywords.h"

#include <cctype>
#include <cstring>

#include "imaging/GlueModeName.h"

void ClearKeywords(KeywordList& list) {
  std::memset(&list, 0, sizeof list);
}

namespace {
// Whether entry begins with prefix, letters compared without case.
bool BeginsWithIgnoringCase(const char* entry, const char* prefix) {
  for (; *prefix; ++entry, ++prefix) {
    if (!*entry) return false;
    if (std::tolower(static_cast<unsigned char>(*entry)) !=
        std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}
}  // namespace

void AddKeyword(KeywordList& list, const char* text) {
  if (!text || !text[0] || list.count >= kMaxKeywords || list.count < 0) return;
  size_t length = std::strlen(text);
  if (length > size_t(kKeywordSlot - 1)) return;
  for (int32_t i = 0; i < list.count; ++i)
    if (BeginsWithIgnoringCase(list.entries[i], text)) return;
  std::memcpy(list.entries[list.count], text, length + 1);
  ++list.count;
}

void FillPsdKeywords(KeywordList& list, int32_t bytesPerChannel, int32_t glue) {
  ClearKeywords(list);
  if (bytesPerChannel == 4) {
    AddKeyword(list, "HDR");
    AddKeyword(list, "high dynamic range");
  }
  if (glue != kGlueNormal) AddKeyword(list, GlueModeName(glue));
}
