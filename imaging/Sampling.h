// Sampling images: the address modes for coordinates that leave the image, the
// resampling weights every image carries, bilinear sampling, the 5 x 5
// windowed-sinc sampler at one level and its trilinear use, and resampling one
// image onto another through it.
#pragma once

#include <cstdint>

#include "imaging/IRect.h"
#include "imaging/TiledImage.h"

// -----------------------------------------------------------------------------
// Sample remap
// -----------------------------------------------------------------------------
// Address modes: what happens to normalised coordinates that leave the image.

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

// -----------------------------------------------------------------------------
// Filter tables
// -----------------------------------------------------------------------------
// The resampling weights every image carries: a Lanczos-2 kernel averaged
// over almost one pixel, tabled for 128 sub-pixel phases.

enum : int {
  kFilterFloatA = 0,    // 0..3 normalised A..D, 4 the rest of the unit sum
  kFilterInt8A = 5,     // 5..8 A..D scaled to 2048, 9 the rest of 2048
  kFilterInt16A = 10,   // 10..13 A..D scaled to 32768, 14 the rest of 32768
  kFilterSampleA = 15,  // 15..18 A..D as floats, 19 the rest of 1
};

// Fills all 20 tables.
void BuildFilterTables(FilterTables* tables);
// Copies the tables (built once per process) into a record.
void CopyFilterTables(FilterTables* tables);

// -----------------------------------------------------------------------------
// Sample bilinear
// -----------------------------------------------------------------------------
// Bilinear sampling in 0..1 units with the image's address mode applied to
// each of the four corners.

// Corners (u, v), (u + du, v), (u, v + dv), (u + du, v + dv) with du, dv one
// pixel of the level; a corner the address mode leaves without a sample
// counts as transparent black.
void SampleBilinear(float u, float v, const TiledImage* image, int32_t level, float out[4]);

// -----------------------------------------------------------------------------
// Sample level
// -----------------------------------------------------------------------------
// The 5 x 5 windowed-sinc sampler at one level and its trilinear use.

// Samples a level at pixel coordinates whose pixel centres lie on integers
// (callers pass u x scaleU - 0.5). Results are in the image's own scale
// (0..255, 0..32768 or float); negative lobes may overshoot slightly.
void SampleLevel(const TiledImage* image, int32_t level, float x, float y, float out[4]);

// Two Rgba8 samples, level `level` at (x[0], y[0]) and level + 1 at
// (x[1], y[1]), with the bits of two SampleLevel calls (which other images,
// or a missing level, take). The kernel is chosen from the processor's
// features unless one is named; a named kernel the processor lacks runs as
// SSE4.1.
enum SamplePairKernel : int32_t {
  kSamplePairAuto = 0,
  kSamplePairSse41 = 1,
  kSamplePairAvx2 = 2,
  kSamplePairAvx512 = 3,  // two pairs at a time (SampleMipNormalisedBatch); one pair runs AVX2
};
bool SamplePairKernelAvailable(SamplePairKernel kernel);
void SampleLevelPairRgba8(const TiledImage* image, int32_t level, const float x[2], const float y[2],
                          float out[2][4], SamplePairKernel kernel = kSamplePairAuto);

// Trilinear: level (clamped so that level + 1 exists) and, unless fraction is
// exactly 0, level + 1 mixed in by fraction. u, v are normalised. An image
// with a single level samples level 0 alone.
void SampleMip(const TiledImage* image, int32_t level, float fraction, float u, float v,
               float out[4]);

// SampleMip times the image's invFullScale.
void SampleMipNormalised(const TiledImage* image, int32_t level, float fraction, float u, float v,
                         float out[4]);

// SampleMipNormalised of `count` points, each with its own level and
// fraction, with the bits of one call per point: mixed Rgba8 levels run two
// points at a time where the processor has AVX-512 (or by the named kernel).
void SampleMipNormalisedBatch(const TiledImage* image, int32_t count, const int32_t level[],
                              const float fraction[], const float u[], const float v[], float out[][4],
                              SamplePairKernel kernel = kSamplePairAuto);

// -----------------------------------------------------------------------------
// Resample image
// -----------------------------------------------------------------------------
// Resampling one image onto (part of) another through the trilinear sampler.

// Fills destinationRect of the destination's level 0 from the whole source.
// The level of detail is log2(source width / destination width) - bias
// (only the rectangles' widths set it); then the destination's mip levels
// are built unless its edge mode is -1, with `levelLoop` (null: in one call).
void ResampleImage(const TiledImage* source, TiledImage* destination, IRect sourceRect,
                   IRect destinationRect, float bias, MipLevelLoop levelLoop = nullptr);
