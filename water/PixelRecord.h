// What one pixel corner sees and, after shading, the pixel's colour.
#pragma once

#include <cstdint>

enum : int32_t {
  kRecordUntraced = -7,
  kRecordFlatWater = 2,
  kRecordFlatAbove = 3,
  kRecordWaveHit = 4,
  kRecordNoWater = 7,
};

struct PixelRecord {
  float sampleX, sampleY;  // normalised image point seen here
  float mix;               // flat style: reflection weight against the water colour
  double hitPoint[3];
  double normal[3];
  double viewDir[3];
  double towardEye[3];
  double slopeVariance[2];
  double spinPos[2];
  uint32_t seed;
  uint8_t surfaceHit;
  float footprint[4];  // du1, dv1, du2, dv2
  int32_t kind;
  uint32_t outside;
  uint8_t noSample;
  float blurAmount;
  float colour[4];
  // Set with `colour` by the shading pass: 1 when every sample of the pixel
  // saw the picture itself (nothing but kinds 3 and 7) and no guide was drawn
  // over it, so compositing takes the picture's own pixel instead.
  uint8_t showsPicture;
};
// The grid slot of one record, in bytes: job grids and the row buffer are cut
// into slots of this size.
constexpr int32_t kPixelRecordBytes = 240;
static_assert(sizeof(PixelRecord) <= kPixelRecordBytes, "a record must fit its grid slot");

// Whether shading passes a sample of this record through as sampled: the
// picture above the water, not water.
inline bool KeepsPicture(const PixelRecord& r) {
  const int32_t k = r.kind & 31;
  return k == kRecordFlatAbove || k == kRecordNoWater;
}

// The class by which edges are found: records of one class see the same
// kind of thing, inside or outside the image.
inline int32_t RecordClass(const PixelRecord& r) {
  return int32_t(float(r.kind) * 311.0f + float(r.outside) * 2099.0f);
}
