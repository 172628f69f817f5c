// The keywords a PSD document carries in its IPTC record.
#pragma once

#include <cstdint>

constexpr int32_t kMaxKeywords = 19;
constexpr int32_t kKeywordSlot = 50;  // at most 49 characters and a terminator

struct KeywordList {
  char entries[kMaxKeywords][kKeywordSlot];
  int32_t count;
};

void ClearKeywords(KeywordList& list);
// Appends text unless it is empty, longer than 49 characters, the list is
// full, or an entry already begins with it (ignoring case).
void AddKeyword(KeywordList& list, const char* text);
// Empties the list, then adds "HDR" and "high dynamic range" for 32-bit
// documents and the glue mode's name when the glue is not normal.
void FillPsdKeywords(KeywordList& list, int32_t bytesPerChannel, int32_t glue);
