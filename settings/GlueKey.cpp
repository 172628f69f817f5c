#include "settings/GlueKey.h"

#include "imaging/GlueModeName.h"
#include "settings/Terminology.h"

int32_t GlueFromKey(uint32_t key) {
  if ((key >> 16) != ((uint32_t('G') << 8) | 'L')) return 0;
  const uint32_t tens = (key >> 8) & 0xFF, ones = key & 0xFF;
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
  const int32_t n = int32_t(tens - '0') * 10 + int32_t(ones - '0');
  return n >= kFirstGlue && n <= kLastGlue ? n : 0;
}

uint32_t KeyFromGlue(int32_t glue) {
  if (glue < kFirstGlue || glue > kLastGlue) return kNoGlueKey;
  return (uint32_t('G') << 24) | (uint32_t('L') << 16) | (uint32_t('0' + glue / 10) << 8) |
         uint32_t('0' + glue % 10);
}
