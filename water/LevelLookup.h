// A colour of the source image at one level of detail: trilinear, or with
// the level chosen by noise.
#pragma once

#include <cstdint>

struct TiledImage;

// The colour at (u, v) between levels level and level + 1 by frac, after the
// image's address mode has remapped the point (which may push the level
// towards the coarsest); (0, 0, 0, 0) where the address mode gives no sample.
void LevelLookup(const TiledImage& image, int32_t level, float frac, float u, float v,
                 float out[4]);

// As LevelLookup, but the level is level + 1 where frac exceeds a noise value
// drawn from the permutation perm at the point and seed, and the colour is a
// bilinear sample of that one level.
void JitteredLevelLookup(const TiledImage& image, int32_t level, float frac, float u, float v,
                         float out[4], int32_t seed, const int32_t* perm);
