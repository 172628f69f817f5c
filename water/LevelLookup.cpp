#include "water/LevelLookup.h"

#include "imaging/SampleRemap.h"
#include "imaging/SampleBilinear.h"
#include "imaging/SampleLevel.h"
#include "imaging/TiledImage.h"
#include "imaging/TiledImageTexel.h"

namespace {

inline void Clear(float out[4]) { out[0] = out[1] = out[2] = out[3] = 0.0f; }

// Remaps (u, v) by the image's address mode; false when there is no sample.
// A changed level is split again into level and frac.
inline bool Remap(const TiledImage& image, int32_t& level, float& frac, float& u, float& v) {
  float lod = static_cast<float>(level) + frac;
  const int32_t flags = RemapCoordinates(u, v, lod, image.addressMode, &image);
  if (flags & kRemapNoSample) return false;
  if (flags & kRemapLodChanged) {
    level = TruncToInt32(lod);
    frac = lod - static_cast<float>(level);
  }
  return true;
}

}  // namespace

void LevelLookup(const TiledImage& image, int32_t level, float frac, float u, float v,
                 float out[4]) {
  if (!Remap(image, level, frac, u, v)) {
    Clear(out);
    return;
  }
  // The trilinear sampler needs level + 1: the coarsest level itself is the
  // full step from the level below.
  if (level >= image.maxLevel && image.maxLevel > 0) {
    level = image.maxLevel - 1;
    frac = 1.0f;
  }
  SampleMipNormalised(&image, level, frac, u, v, out);
}

void JitteredLevelLookup(const TiledImage& image, int32_t level, float frac, float u, float v,
                         float out[4], int32_t seed, const int32_t* perm) {
  if (!Remap(image, level, frac, u, v)) {
    Clear(out);
    return;
  }
  const int32_t ix = TruncToInt32(image.contentWidth[0] * u + static_cast<float>(seed));
  const int32_t iy = TruncToInt32(image.contentHeight[0] * v);
  const float n = static_cast<float>(perm[perm[perm[ix & 255] + (iy & 255)]]) / 255.0f;
  SampleBilinear(u, v, &image, frac > n ? level + 1 : level, out);
}
