// The scene, camera, light, colour and wave parameters of one render job,
// plus the scratch state the tracer and shader fill while they work. One
// context belongs to one job and is used by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/PluginApi.h"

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
};
