#include "imaging/SampleRemap.h"

#include <cmath>

namespace {

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

float WrapFloor(float x) { return x >= 0.0f ? std::trunc(x) : std::trunc(x - 1.0f); }

int32_t RemapCoordinates(float& u, float& v, float& lod, int32_t mode, const TiledImage* image) {
  if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v < 1.0f) return 0;
  switch (mode) {
    case AddressMirrorSky: {
      float d = 0.0f;
      if (v < 0.0f) {
        d = -v < 1.0f ? -v : 1.0f;
        v = 0.0f;
      }
      if (v > 1.0f) v = 1.0f;
      if (u < 0.0f) u = -u;
      if (u > 1.0f) u = 2.0f - u;
      u = Clamp01(u);
      if (d > 0.0f) {
        const float maxLevel = image ? float(image->maxLevel) : 0.0f;
        lod = lod + (1.0f - std::exp2(-3.0f * d)) * (maxLevel - lod);
        return kRemapOutside | kRemapLodChanged;
      }
      return kRemapOutside;
    }
    case AddressClamp:
      u = Clamp01(u);
      v = Clamp01(v);
      return kRemapOutside;
    case AddressWrapU:
      u = u - WrapFloor(u);
      v = Clamp01(v);
      return kRemapOutside;
    case AddressWrap:
    case AddressWrapBoth:
      u = u - WrapFloor(u);
      v = v - WrapFloor(v);
      return kRemapOutside;
    case AddressWrapStaggered: {
      const float n = WrapFloor(v);
      v = v - n;
      if (std::fmod(n, 2.0f) != 0.0f) {
        v = 1.0f - v;
        u = 0.5f - u;
      }
      u = u - WrapFloor(u);
      return kRemapOutside;
    }
    case AddressTransparent:
      return kRemapOutside | kRemapNoSample;
    default:
      return 0;
  }
}
