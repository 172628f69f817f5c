// The wave field of the 3-D style and the waves of the flat style: the noise and
// crest profiles, one octave of the crested pattern, the per-pixel level of detail
// of the octaves, the per-render tables, octaves evaluated in batches, the rings
// of ripples, and the gap of a point above the surface with its normal.
// Small shapes stay inline here: the tracer calls them in its innermost loops.
#pragma once

#include <cmath>
#include <cstdint>

#include "imaging/Noise.h"
#include "imaging/NoiseTables.h"
#include "water/Scene.h"

// -----------------------------------------------------------------------------
// Wave noise
// -----------------------------------------------------------------------------
// The gradient noise that warps the wave lattice and displaces the flat
// style, bound to the render's noise tables.

// Cubic-fade noise at (x, y).
inline float WaveNoise(const NoiseTables& t, float x, float y) { return Noise2(t, x, y); }
// Quintic-fade noise at (x, y).
inline float WaveNoiseQuintic(const NoiseTables& t, float x, float y) { return Noise2q(t, x, y); }

// -----------------------------------------------------------------------------
// Crest profile
// -----------------------------------------------------------------------------
// The crest profile of the waves: a parabolic stand-in for sin t.

// 8f - 16f|f| with f = frac(t / 2 pi + 0.5) - 0.5: 0 at 0, +1 at pi/2,
// -1 at -pi/2, period 2 pi.
inline double CrestProfile(double t) {
  constexpr double kTwoPi = 6.283185307179586;
  double a = t / kTwoPi + 0.5;
  double f = (a - std::floor(a)) - 0.5;
  return 8.0 * f - 16.0 * f * std::fabs(f);
}

// -----------------------------------------------------------------------------
// Ring profile
// -----------------------------------------------------------------------------
// The cross-section of one ring of ripples, and its mean over a period.

// 0.05 (2.5 + g)^3 with g the crest parabola of frac(t) - 0.5; each
// intermediate is single precision.
inline float RingProfile(float t) {
  float a = (t - std::floor(t)) - 0.5f;
  float g = float(8.0 * a - 16.0 * a * std::fabs(a));
  float b = 2.5f + g;
  float cube = float(double(b) * b * b);
  return float(0.05 * cube);
}

// -----------------------------------------------------------------------------
// Erfc
// -----------------------------------------------------------------------------
// A closed-form approximation of the complementary error function.

// 2 e^(-x^2) / (sqrt(1.52 x^2 + 4) + 2.319 x) for x > 0, mirrored as
// 2 - Erfc(-x) below; rounded to single precision.
float Erfc(double x);
// The same with e^(-x x) given (a caller that needs it too computes it once).
float ErfcWithExp(double x, double expMinusXSquared);

// -----------------------------------------------------------------------------
// Octave value
// -----------------------------------------------------------------------------
// One octave of the crested, noise-warped wave pattern.

// (1 - r1 r2)^2 with r = sqrt(crest^2 + c) along each axis, the crests and
// roots in single precision.
inline double CrossedCrests(double x, double y, float c) {
  float g1 = float(CrestProfile(x));
  float g2 = float(CrestProfile(y));
  float r1 = std::sqrt(g1 * g1 + c);
  float r2 = std::sqrt(g2 * g2 + c);
  float p = r1 * r2;
  double m = 1.0 - p;
  return m * m;
}

// The unwarped, unnormalised shape (1 - r1 r2)^2 at (x, y) for crest
// rounding c, where r = sqrt(crest^2 + c) along each axis.
double OctaveShape(double x, double y, float c);

// Octave k at the lattice point q, which the noise warp moves in place;
// normalised by the octave's scale and offset. Inline: the surface gap
// evaluates ten of these per point.
inline double OctaveValue(Vec2d& q, float c, int k, const RenderContext& ctx) {
  float n = WaveNoise(*ctx.noise, float(q.u), float(q.v));
  q.u += n;
  q.v += n;
  return CrossedCrests(q.u, q.v, c) * ctx.octaveScale[k] + ctx.octaveOffset[k];
}

// -----------------------------------------------------------------------------
// Octave weights
// -----------------------------------------------------------------------------
// Per-pixel level of detail of the wave octaves: octaves finer than the
// depth one pixel covers fade out, and their slopes return as roughness.

// The weight of an octave whose frequency times the pixel footprint is
// `cycles`: 1.0 for coarse octaves, 0.2 for much finer ones, 0.6 at 1.25.
double OctaveLodWeight(double cycles);

// Fills octaveWeight, filteredSlopeVariance, slopeVarianceRaw and slopeSigma
// for the pixel at spin-frame point pixelPoint (v measured from the horizon)
// whose camera ray from eye is ray; remembers seed and the footprint in
// lodSeed and lodFootprint. Returns the footprint: the depth covered on the
// mean plane by one pixel step down.
double PixelOctaveWeights(Vec2d pixelPoint, const Vec3d& eye, const Vec3d& ray,
                          RenderContext& ctx, uint32_t seed);

// What a trace leaves in the context: the octave weights of the pixel seed
// lodSeed with what goes with them, and the last march length.
struct OctaveWeightCache {
  uint32_t lodSeed;
  double lodFootprint;
  double octaveWeight[5];
  double filteredSlopeVariance[2];
  double slopeVarianceRaw[2];
  double slopeSigma[2];
  double maxMarch;
};
OctaveWeightCache SaveOctaveWeights(const RenderContext& ctx);
void RestoreOctaveWeights(RenderContext& ctx, const OctaveWeightCache& cache);

// -----------------------------------------------------------------------------
// Octave batch
// -----------------------------------------------------------------------------
// Several lattice points of the wave octaves evaluated together: the values
// OctaveValue gives each of them, computed four points at a time.

constexpr int kMaxOctaveBatch = 20;

// Points of any octaves (Add), or the points of gap evaluations in the
// context's lane order (AddLane: their octaves' constants come from the
// context's lane tables, from lane `firstLane` on).
struct OctaveBatch {
  alignas(32) double u[kMaxOctaveBatch];
  alignas(32) double v[kMaxOctaveBatch];
  alignas(32) double ownScale[kMaxOctaveBatch];
  alignas(32) double ownOffset[kMaxOctaveBatch];
  alignas(16) float ownCrest[kMaxOctaveBatch];
  const double* scale = ownScale;
  const double* offset = ownOffset;
  const float* crest = ownCrest;
  int count = 0;

  OctaveBatch() = default;
  OctaveBatch(const OctaveBatch& other) { *this = other; }
  OctaveBatch& operator=(const OctaveBatch& other);

  // Adds the lattice point (u, v) of octave k with crest rounding c.
  void Add(double pu, double pv, float c, int k, const RenderContext& ctx) {
    u[count] = pu;
    v[count] = pv;
    ownCrest[count] = c;
    ownScale[count] = ctx.octaveScale[k];
    ownOffset[count] = ctx.octaveOffset[k];
    ++count;
  }
  // Takes the octave constants of the points from the context's lanes.
  void UseLanes(const RenderContext& ctx, int firstLane) {
    scale = ctx.laneScale + firstLane;
    offset = ctx.laneOffset + firstLane;
    crest = ctx.laneCrest + firstLane;
  }
  // Adds a point whose constants come from the lanes.
  void AddLane(double pu, double pv) {
    u[count] = pu;
    v[count] = pv;
    ++count;
  }
};

// Fills the context's lane tables from octaveScale, octaveOffset and
// octaveSharpness.
void PrepareOctaveLanes(RenderContext& ctx);

// out[i] = OctaveValue of point i (the warped point itself is not kept).
// Pads the batch to a multiple of four points. Uses AVX-512 or AVX2 where the
// processor has them; every way gives the same values.
void EvaluateOctaves(OctaveBatch& batch, const RenderContext& ctx, double* out);

#if defined(__SSE4_1__)
// The ways, for tests; EvaluateOctavesAvx2 only where OctaveBatchUsesAvx2,
// EvaluateOctavesAvx512 only where OctaveBatchUsesAvx512.
void EvaluateOctavesSse41(OctaveBatch& batch, const RenderContext& ctx, double* out);
void EvaluateOctavesAvx2(OctaveBatch& batch, const RenderContext& ctx, double* out);
void EvaluateOctavesAvx512(OctaveBatch& batch, const RenderContext& ctx, double* out);
bool OctaveBatchUsesAvx2();
bool OctaveBatchUsesAvx512();
#endif

// -----------------------------------------------------------------------------
// Wave tables
// -----------------------------------------------------------------------------
// The per-render tables of the wave field: octave normalisation, the mean of
// the ring profile and the slope statistics of each octave.

// octaveScale and octaveOffset: each octave's shape gets zero mean and a
// peak-to-peak range of 0.25 over one period.
void PrepareOctaveNormalisation(RenderContext& ctx);
// crestMean: minus the mean of the ring profile over one period.
void PrepareCrestMean(RenderContext& ctx);
// octaveSlopeVariance: the variance of the X and Z slopes of each octave
// alone, sampled at 100 seeded points without rings. Leaves octaveWeight
// selecting the last octave only.
void PrepareSlopeStatistics(RenderContext& ctx);
// The three above, in order, then the gap at the eye's foot (PrepareEyeGap).
void PrepareWaveTables(RenderContext& ctx);

// -----------------------------------------------------------------------------
// Ring ripples
// -----------------------------------------------------------------------------
// The rings of ripples around the nine jittered ripple centres.

// Height of the ring term at P (only X and Z are read); 0 when the ripple
// centre lies on or above the horizon.
double RingRipples(const Vec3d& P, const RenderContext& ctx);

// -----------------------------------------------------------------------------
// Surface gap
// -----------------------------------------------------------------------------
// The height of a point above the wave surface of the 3-D style.

// P.Y minus the surface height at (P.X, P.Z), all five octaves plus the
// rings: negative below the surface.
double SurfaceGap(const Vec3d& P, const RenderContext& ctx);
// The same with octaves 0 to 3 only, for the root search.
double CoarseSurfaceGap(const Vec3d& P, const RenderContext& ctx);

// SurfaceGap at two points, evaluated together.
void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ);

// A gap evaluation after its first four octaves: the turned lattices, the
// next amplitude and frequency, the octave sum so far and the ring term.
struct CoarseGapState {
  Vec2d a, b;
  double amp, freq;
  double total;
  float ring;
};
// CoarseSurfaceGap, keeping its state for SurfaceGapAfterCoarse.
double CoarseSurfaceGapKept(const Vec3d& P, const RenderContext& ctx, CoarseGapState& kept);
// SurfaceGap at the point a coarse evaluation kept its state for: adds the
// fifth octave to the four already summed (the same sum, in the same order).
double SurfaceGapAfterCoarse(const Vec3d& P, const CoarseGapState& coarse,
                             const RenderContext& ctx);
// CoarseSurfaceGap at the eye (0, eyeY, 0), from the octave values there that
// PrepareEyeGap keeps in the context.
double CoarseSurfaceGapAtEye(double eyeY, const RenderContext& ctx);
// The evaluations of rays traced together, each with its own octave weights
// (five) instead of the context's octaveWeight.
// CoarseSurfaceGapKept at count (1 to 4) points, point p with weights[p].
void CoarseSurfaceGapsKept(const Vec3d* P, int count, const RenderContext& ctx,
                           const double* const* weights, double* gaps, CoarseGapState* kept);
void SurfaceGapPair(const Vec3d& P, const Vec3d& Q, const RenderContext& ctx, double& gapP,
                    double& gapQ, const double* weights);
double SurfaceGapAfterCoarse(const Vec3d& P, const CoarseGapState& coarse,
                             const RenderContext& ctx, const double* weights);
double CoarseSurfaceGapAtEye(double eyeY, const RenderContext& ctx, const double* weights);
// The three gaps of a surface normal at once: g0 = SurfaceGapAfterCoarse(P),
// gapX and gapZ the SurfaceGapPair of the points eps along X and along Z.
void NormalGaps(const Vec3d& P, double eps, const CoarseGapState& coarse,
                const RenderContext& ctx, const double* weights, double& g0, double& gapX,
                double& gapZ);

// The octave values and ring term at X = Z = 0, the eye's foot, which every
// view ray's root search starts from. Run after the other wave tables.
void PrepareEyeGap(RenderContext& ctx);

// The ways the gap evaluations above can take, each giving the same values:
// the octave batches, AVX2, AVX-512 with the noise's corner indices gathered
// from memory, and AVX-512 with them picked from registers (VBMI). Each way
// needs what the one before it needs, and more; the evaluations take the
// last one the processor has.
enum class GapWay { kBatches, kAvx2, kAvx512, kAvx512Vbmi };
// Whether this processor can take the way.
bool GapWayRuns(GapWay way);
// For tests: the evaluations taken a given way (one that GapWayRuns).
double SurfaceGapBy(GapWay way, const Vec3d& P, const RenderContext& ctx);
void CoarseSurfaceGapsKeptBy(GapWay way, const Vec3d* P, int count, const RenderContext& ctx,
                             const double* const* weights, double* gaps, CoarseGapState* kept);
void SurfaceGapPairBy(GapWay way, const Vec3d& P, const Vec3d& Q, const RenderContext& ctx,
                      double& gapP, double& gapQ, const double* weights);
void NormalGapsBy(GapWay way, const Vec3d& P, double eps, const CoarseGapState& coarse,
                  const RenderContext& ctx, const double* weights, double& g0, double& gapX,
                  double& gapZ);

// -----------------------------------------------------------------------------
// Surface normal
// -----------------------------------------------------------------------------
// The normal of the wave surface from finite differences of the gap.

// Unit normal at P from differences over eps along X and Z; the zero vector
// when it has no length.
Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx);
// The same at a point whose coarse gap state the root search kept, with the
// octave weights given (five).
Vec3d SurfaceNormal(const Vec3d& P, double eps, const RenderContext& ctx,
                    const CoarseGapState& coarseAtP, const double* weights);

// -----------------------------------------------------------------------------
// Flat waves
// -----------------------------------------------------------------------------
// The 2-D wave displacement of the flat style.

// The flat style's octave count follows `complexityFloat` (x 0.06 + 1.01),
// so a scripted or preset value drives the per-pixel loop. Above this value
// the count stays that of this value: 61.01 octaves, ten times the 7.01 of
// the dialog's largest complexity (100). Octaves that fine add nothing to a
// picture anyway: the lattice coordinates grow by 1.7134 per octave, and
// after about 40 octaves they are whole f32 numbers, where the noise is
// exactly 0 (over millions of points 61 and 121 octaves sum to the same
// bits); past about 150 they overflow and the sum became NaN.
constexpr float kMaxFlatComplexity = 1000.0f;

// The octave count of a complexity (the value FlatWaves takes).
constexpr float FlatOctaves(float complexity) {
  const float c = complexity > kMaxFlatComplexity ? kMaxFlatComplexity : complexity;
  return float(c * 0.06 + 1.01);
}

// Sums `octaves` octaves of quintic noise (the last one fractional) on a
// turned, scaled lattice into the displacement (dx, dz); single precision.
// Counts above FlatOctaves(kMaxFlatComplexity) are taken as that count.
void FlatWaves(float x, float z, float octaves, const NoiseTables& noise, float& dx, float& dz);

// The points FlatWavesBatch takes in one vector pass.
constexpr int kFlatWavesTogether = 8;

// FlatWaves of count points (x[i], z[i]) into (dx[i], dz[i]), the same bits
// as one call per point; eight lanes at a time on processors with AVX2.
void FlatWavesBatch(int count, const float* x, const float* z, float octaves,
                    const NoiseTables& noise, float* dx, float* dz);
