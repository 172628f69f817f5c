// The scene of one render job: the render context every stage reads and fills,
// the small vectors of the wave scene, the camera, the spin frame that turns the
// picture so the horizon is a line of constant v, and the derivation of all of it
// from the settings. The later stages (WaveField, Trace, Sampling, Shading,
// PixelLoop) all start from here, so this is the file to read first.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/PluginApi.h"

// -----------------------------------------------------------------------------
// Wave vector
// -----------------------------------------------------------------------------
// Small double-precision vectors of the wave scene (world axes: Y up, Z away
// from the viewer) and of the spin frame.

struct Vec3d {
  double x, y, z;
};

// A point of the spin frame: u across, v down (both in image widths).
struct Vec2d {
  double u, v;
};

// A point in normalised image coordinates (0..1 across and down).
struct ImagePoint {
  double x, y;
};

inline Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Unit vector along a; the zero vector stays zero.
inline Vec3d Normalise(Vec3d a) {
  double len = std::sqrt(Dot(a, a));
  if (len == 0) return {0, 0, 0};
  return {a.x / len, a.y / len, a.z / len};
}

// -----------------------------------------------------------------------------
// Render context
// -----------------------------------------------------------------------------
// The scene, camera, light, colour and wave parameters of one render job,
// plus the scratch state the tracer and shader fill while they work. One
// context belongs to one job and is used by one thread at a time.

struct TiledImage;
struct TileJob;
struct PixelRecord;
struct ParamBlock;
struct NoiseTables;
struct CentresAhead;

// Nine jittered ripple centres: X offsets, then Z offsets.
struct RippleOffsets {
  float x[9];
  float z[9];
};

struct RecentTraces;  // water/Trace.h
struct KeptSamples;   // water/PixelLoop.h

// What PixelOctaveWeights derives from a footprint (a function of it and the
// render's slope statistics alone), for the footprints met last: neighbouring
// traces mostly have a footprint seen a few traces before, bit for bit, and
// then the five octave weights' error functions are not evaluated again.
// Direct-mapped by the footprint's bits; emptied with the slope statistics.
struct OctaveWeightMemo {
  static constexpr int kEntries = 32;
  struct Entry {
    uint64_t footprintBits;
    bool filled;
    double octaveWeight[5];
    double filteredSlopeVariance[2];
    double slopeVarianceRaw[2];
    double slopeSigma[2];
  };
  Entry entry[kEntries];
};

struct RenderContext {
  // Per-sample scratch, written before every texture lookup.
  float fixedLod;
  uint8_t useFixedLod;
  float sampleBlur;
  uint8_t sampleHit;
  float sampleFootprint[4];  // du1, dv1, du2, dv2

  // Per-render values.
  int32_t quality;
  uint8_t flatStyle;
  float offsetLineDelta[2];
  float offsetLineStart[2];
  float offsetLineEnd[2];
  uint8_t jitter;
  TiledImage* sourceImage;
  TileJob* job;
  PixelRecord* records;  // the job's record grid
  int32_t previewScale, panX, panY;
  float width, height;
  float aspect;
  float invWidth, invHeight;
  float altitudeScale;
  float rippleSpan;
  float ringHeight;
  float invRippleSpan;
  float horizonFrac;
  float offsetFrac;
  float flatPerspective;
  double lightDir[3];
  float horizonPos;
  float offsetPos;
  float waterColour[4];
  double glitterColour[3];
  int32_t centreMarkX, centreMarkY;
  int32_t renderStyle;
  float waveAmplitude;
  float brillianceFrac;
  float altitudeFrac;
  float perspectiveFrac;
  float octaveGain;
  double pixelSize;
  RippleOffsets flatRippleOffsets;
  RippleOffsets rippleOffsets;
  double spinMatrix[2][2];
  double unspinMatrix[2][2];
  float frameHeight;
  double maxMarch;
  uint32_t lodSeed;
  double lodFootprint;
  double octaveWeight[5];
  double octaveOffset[5];
  double octaveScale[5];
  double octaveSharpness[5];
  double filteredSlopeVariance[2];
  double slopeVarianceRaw[2];
  double slopeSigma[2];
  double octaveSlopeVariance[5][2];  // X, Z slope variance of each octave
  OctaveWeightMemo octaveWeightMemo;
  float crestMean;
  double focalLength;
  double rippleCentre[3];
  double rippleScale, invRippleScale;
  float rippleFrequency;
  double offsetLineDepth;
  double waterTint[3];
  double crestColour[3];

  // Derived with the wave tables: octave k's two lattice values (summed) and
  // the ring term at X = Z = 0, where every view ray's root search starts.
  double eyeOctaveSum[5];
  float eyeRing;
  // Octave k's scale, offset and crest rounding (octaveSharpness as f32) for
  // the lattice points of gap evaluations, which come two per octave from
  // octave 0 on, for two points: lane i belongs to octave (i % 10) / 2, and
  // lanes 20 to 23 to octave 4 (the normal's fifth octave of its centre).
  double laneScale[24];
  double laneOffset[24];
  float laneCrest[24];

  // Bookkeeping.
  BufferID recordBuffer;      // host buffer holding `records`, null when heap
  const ParamBlock* params;   // the settings this context was derived from
  const NoiseTables* noise;   // the render's random table and permutation
  CentresAhead* centresAhead; // pixel centres the shading pass traced ahead (or null)
  // The final wave pass's tables of kept rays and kept samples: the pool
  // slot's, allocated once on the calling thread so that workers never
  // allocate, and emptied by each job (null: every ray and sample is traced,
  // with the same pixels).
  RecentTraces* recentTraces;
  KeptSamples* keptSamples;
};

// -----------------------------------------------------------------------------
// Wave camera
// -----------------------------------------------------------------------------
// The viewer of the wave scene: an eye above the mean water plane looking
// along +Z, and the rays through points of the spin frame.

// Eye height above the mean water plane.
inline double CameraHeight(const RenderContext& ctx) { return ctx.altitudeFrac * 20.0 + 1.1; }

// The unit camera ray through the spin-frame point (a, b), b measured
// downwards from the horizon line.
inline Vec3d CameraRay(double a, double b, const RenderContext& ctx) {
  return Normalise(Vec3d{a, -b, ctx.focalLength});
}

// -----------------------------------------------------------------------------
// Spin frame
// -----------------------------------------------------------------------------
// Normalised image coordinates to the turned frame of the horizon and back.

// (xn, yn) in 0..1 image units to (u, v): offsets from the image centre in
// image widths, turned so that the horizon is a line of constant v.
// Inline: every traced corner takes both.
inline Vec2d MapToSpinFrame(double xn, double yn, const RenderContext& ctx) {
  double dx = xn - 0.5;
  double dy = ctx.aspect * (yn - 0.5);
  return {dx * ctx.spinMatrix[0][0] + dy * ctx.spinMatrix[1][0],
          dx * ctx.spinMatrix[0][1] + dy * ctx.spinMatrix[1][1]};
}
// The inverse: a spin-frame point to normalised image coordinates (x, y).
inline ImagePoint ToImage(double u, double v, const RenderContext& ctx) {
  return {u * ctx.unspinMatrix[0][0] + v * ctx.unspinMatrix[1][0] + 0.5,
          (u * ctx.unspinMatrix[0][1] + v * ctx.unspinMatrix[1][1]) / ctx.aspect + 0.5};
}

// -----------------------------------------------------------------------------
// Derive scene
// -----------------------------------------------------------------------------
// The scene of one render job derived from the settings and the image size.

struct ParamBlock;
struct NoiseTables;

// Sets width, height, aspect, invWidth and invHeight.
void SetContextImageSize(RenderContext& ctx, float width, float height);

// Fills every per-render field of ctx from the settings and the image size
// set before: spin, frame, scalars, colours, light, camera, the offset line,
// the ripple centre and the wave tables. Keeps pointers to params and noise,
// which must stay unchanged while the context is in use.
void DeriveScene(const ParamBlock& params, const NoiseTables& noise, RenderContext& ctx);
