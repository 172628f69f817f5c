// Address modes: what happens to normalised coordinates that leave the image.
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"

enum AddressMode : int32_t {
  AddressNone = 0,           // pass unchanged (the texel readers clamp)
  AddressTransparent = 1,    // no sample: transparent black
  AddressMirrorSky = 2,      // mirror u, clamp v, push the level of detail above the top
  AddressClamp = 3,          // clamp both to 0..1
  AddressWrapU = 4,          // wrap u, clamp v
  AddressWrap = 5,           // wrap both
  AddressWrapBoth = 6,       // wrap both
  AddressWrapStaggered = 7,  // wrap v; odd vertical repeats mirror v and shift u by half
};

// Result flags of RemapCoordinates; 0 means the point was inside.
enum : int32_t {
  kRemapLodChanged = 1,
  kRemapNoSample = 2,
  kRemapOutside = 4,
};

// A point is inside when 0 <= u <= 1 and 0 <= v < 1. Outside points are
// remapped by the mode; u, v and lod may change in place.
int32_t RemapCoordinates(float& u, float& v, float& lod, int32_t mode, const TiledImage* image);

// floor as the samplers use it: trunc(x) for x >= 0, trunc(x - 1) below 0
// (so -1.0 gives -2 and wraps to 1.0).
float WrapFloor(float x);
