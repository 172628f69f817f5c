// Tracing: what the viewer sees at a sample position. A camera ray into the wave
// field, the march to the surface and the reflection back into the image for the
// 3-D style, the 2-D mirror of the flat style, the classes of what a corner sees
// and where an edge between classes crosses a pixel, the job's grid of traced
// corners, and pixel centres traced ahead of their pixels.
#pragma once

#include <climits>
#include <cstdint>
#include <new>

#include "water/PixelRecord.h"
#include "water/Scene.h"
#include "water/TileJob.h"
#include "water/WaveField.h"

// -----------------------------------------------------------------------------
// Crossing parameter
// -----------------------------------------------------------------------------
// Where the segment P0-P1 crosses the line through S and E.

// The parameter along P0-P1 (0 at P0, 1 at P1) of the crossing with the
// line S-E; 0.5 when the two are (nearly) parallel.
float CrossingParameter(const float p0[2], const float p1[2], const float s[2], const float e[2]);

// -----------------------------------------------------------------------------
// Cast wave ray
// -----------------------------------------------------------------------------
// The 3-D part of the wave tracer: the camera ray into the wave field.

struct PixelRecord;

// What the camera ray through the spin-frame point (u, v) shows.
struct WaveRayResult {
  Vec2d seen;       // spin-frame point (v from the horizon) the image shows
  Vec2d tiltedX;    // the same for the normal tilted by slope (0.01, 0)
  Vec2d tiltedZ;    // and by slope (0, 0.01); both only for a water hit
  double slopeSigma[2];  // the ray's slopeSigma (the context's after its weights)
};

// Casts the ray and fills record's kind (4 water hit, 7 no water),
// surfaceHit, hitPoint, normal, viewDir, towardEye, slopeVariance and
// blurAmount. A ray that is level or rising, that finds no crossing of the
// surface, or whose hit lies beyond the offset line's depth is no water and
// shows its own point.
WaveRayResult CastWaveRay(double u, double v, RenderContext& ctx, PixelRecord& record);

// count rays (1 to 4) cast one after the other, CastWaveRay(u[i], v[i],
// records[i]) for i = 0, 1, ..., with the same results and the same context
// afterwards; their root searches run in step.
void CastWaveRays(int count, const double* u, const double* v, RenderContext& ctx,
                  PixelRecord* const* records, WaveRayResult* results,
                  struct WaveRayWeights* weights = nullptr);

// How a ray of CastWaveRays came by its octave weights, and the context's
// cache right after it did.
struct WaveRayWeights {
  bool descends;   // the ray went down to the water and took weights
  bool ownWeights; // ... computed at its own point (its seed was not lodSeed)
  OctaveWeightCache after;
};

// -----------------------------------------------------------------------------
// March to surface
// -----------------------------------------------------------------------------
// The search for where a view ray first meets the wave surface.

// Regula falsi over [0, maxMarch] along eye + t ray on the coarse surface,
// five steps. Returns false, leaving P untouched, when the far end is still
// above the surface; otherwise writes the last interpolated point to P.
bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P);
// The same, keeping the coarse gap's state at P (when it returns true) so
// that the full gap there costs one more octave.
bool MarchToSurface(const Vec3d& eye, const Vec3d& ray, const RenderContext& ctx, Vec3d& P,
                    CoarseGapState& atP);

// One root search of a ray traced with others: its march length and octave
// weights given, not the context's.
struct MarchRay {
  Vec3d ray;
  double maxMarch;
  const double* weights;
  bool found;        // out: MarchToSurface's answer
  Vec3d P;           // out: written as MarchToSurface writes it
  CoarseGapState atP;
};
// The searches of count (1 to kMaxRaysTogether) rays from one eye, in step
// with each other; each gives what MarchToSurface gives it alone.
constexpr int kMaxRaysTogether = 4;
void MarchToSurfaceTogether(const Vec3d& eye, MarchRay* rays, int count, const RenderContext& ctx);

// -----------------------------------------------------------------------------
// Find crossing
// -----------------------------------------------------------------------------
// Where an edge between two classes crosses a segment of a pixel.

struct RenderContext;

// The classes seen at the two ends of a segment, kUnknownClass until traced.
// Traces at the pixel's seed are repeatable, so a segment that shares an end
// with another one can take that end's class instead of tracing it again.
constexpr int32_t kUnknownClass = INT32_MIN;
struct CrossingEnds {
  int32_t p = kUnknownClass;
  int32_t q = kUnknownClass;
};

// Bisects the pixel-relative segment P-Q of pixel (x, y) six times with
// traces at the pixel's seed. Fails when any trace shows a class other than
// classA and classB; otherwise t is the fraction along P-Q of the last
// midpoint traced and point that midpoint. ends supplies known end classes
// and receives the traced ones.
bool FindCrossing(int32_t x, int32_t y, const float p[2], const float q[2], int32_t classA,
                  int32_t classB, RenderContext& ctx, float& t, float point[2],
                  CrossingEnds& ends);

// Which end of the second segment of FindTwoCrossings is which end of the first.
enum : int {
  kShareFirstP = 0,   // the second's P is the first's P
  kShareFirstQ = 1,   // the second's P is the first's Q
  kShareSecondP = 2,  // the second's Q is the first's P
  kShareSecondQ = 3,  // the second's Q is the first's Q
};

// FindCrossing of P1-Q1, then (when it succeeds) of P2-Q2, whose end
// `shared` is one of the first's, taking its class: the same answers and
// the same context afterwards; in the wave style the second one's traces
// run in step with the first one's bisection.
bool FindTwoCrossings(int32_t x, int32_t y, const float p1[2], const float q1[2], int32_t a1,
                      int32_t b1, const float p2[2], const float q2[2], int32_t a2, int32_t b2,
                      int shared, RenderContext& ctx, float& t1, float& t2);

// -----------------------------------------------------------------------------
// Trace flat
// -----------------------------------------------------------------------------
// The tracer of the flat style: a 2-D mirror about the offset line,
// displaced by noise waves and rings.

struct PixelRecord;
struct RenderContext;

// Traces the spin-frame point (u, v) into record: above the offset line the
// image itself (kind 3), below it the displaced mirror image (kind 2).
void TraceFlat(float u, float v, const RenderContext& ctx, PixelRecord& record);

// The most points TraceFlatPoints takes at once.
constexpr int kMaxFlatPoints = 8;

// TraceFlat of count (at most kMaxFlatPoints) points into their records,
// the same records as one call per point: the setup shared, the octave
// loops run side by side.
void TraceFlatPoints(int count, const float* u, const float* v, const RenderContext& ctx,
                     PixelRecord* const* records);

// -----------------------------------------------------------------------------
// Trace wave
// -----------------------------------------------------------------------------
// The tracer of the 3-D style: a camera ray into the wave field, reflected
// back into the image.

struct PixelRecord;
struct RenderContext;

// Traces the spin-frame point (u, v) into record: the sample point and, for
// a water hit, the footprint of the reflection.
void TraceWave(double u, double v, RenderContext& ctx, PixelRecord& record);
// TraceWave of count points (1 to 4) one after the other, their rays cast
// together (CastWaveRays).
void TraceWaves(int count, const double* u, const double* v, RenderContext& ctx,
                PixelRecord* const* records, struct WaveRayWeights* weights = nullptr);

// -----------------------------------------------------------------------------
// Trace corner
// -----------------------------------------------------------------------------
// Tracing one sample position of a job: what the viewer sees there.

struct PixelRecord;
struct RenderContext;
struct TileJob;

// Traces sample position (x, y) of the job's sample space (record (x, y) of
// the grid sits at the bottom-right corner of pixel (x, y)) into record,
// with seed choosing the cached octave weights.
void TraceCorner(float x, float y, RenderContext& ctx, PixelRecord& record, const TileJob& job,
                 uint32_t seed);

// TraceCorner of count positions (1 to 4) one after the other (the same
// records and the same context afterwards), the wave rays cast together.
// With weights, style 2 reports how each ray came by its octave weights.
void TraceCorners(int count, const float* x, const float* y, RenderContext& ctx,
                  PixelRecord* const* records, const TileJob& job, const uint32_t* seed,
                  struct WaveRayWeights* weights = nullptr);

// TraceCorner of up to count positions (1 to 4) of one seed one after the
// other, stopping after the first record that `stop` (given its index)
// accepts: the same records up to there and the same context afterwards as
// the traces one after the other. The later positions are not traced (their
// records are scratch). Answers how many were traced. With the context
// holding the seed's octave weights, the wave style's rays are marched
// together and only those up to the stop are finished.
using StopAfter = bool (*)(int index, const PixelRecord& record, const void* argument);
int TraceCornersUntil(int count, const float* x, const float* y, RenderContext& ctx,
                      PixelRecord* const* records, const TileJob& job, uint32_t seed,
                      StopAfter stop, const void* argument);

// The seed of the pixel or corner (x, y).
inline uint32_t PixelSeed(int32_t x, int32_t y) { return uint32_t((x * 7607) ^ (y * 661)); }

// -----------------------------------------------------------------------------
// Trace job grid
// -----------------------------------------------------------------------------
// The record grid of a job: one record per pixel corner of the job's tile
// plus a one-pixel border, traced before shading.

// Record (x, y) of the job's grid, for x = left - 1 .. right and
// y = top - 1 .. bottom of the job rectangle; null outside the grid or when
// the job has no grid.
inline PixelRecord* GridRecord(const RenderContext& ctx, int32_t x, int32_t y) {
  if (!ctx.records || !ctx.job) return nullptr;
  const IRect& r = ctx.job->grid.jobRect;
  if (x < r.left - 1 || x > r.right || y < r.top - 1 || y > r.bottom) return nullptr;
  int64_t columns = int64_t(r.right) - r.left + 2;
  return ctx.records + (int64_t(x) - r.left + 1) + columns * (int64_t(y) - r.top + 1);
}

// Traces every record of the grid with the corner's own seed.
void TraceJobGrid(const TileJob& job, RenderContext& ctx);

// -----------------------------------------------------------------------------
// Centres ahead
// -----------------------------------------------------------------------------
// Pixel centres traced ahead of their pixels: the final shading pass traces
// the centres of the next pixels of a row whose corners agree four at a time
// (their root searches in step; the flat style's eight at a time), and each
// pixel takes its own when tracing it then would give the same record.

struct TileJob;

// A traced ray that went down to the water, with the octave weights it
// marched with: its record is a function of its point and these alone.
struct RecentTrace {
  double u, v;  // the spin-frame point
  double footprint;
  double weights[5];
  double slopeSigma[2];
  double slopeVariance[2];
  PixelRecord record;  // as traced (its seed is the trace's)
};

// Kept rays by their points: a set of two for each hash of the point; the
// older one of a set gives way to a new ray.
// Only the small arrays are cleared when a job begins: a set's slots below
// `filled` hold rays.
struct RecentTraces {
  static constexpr int kSets = 1024;
  RecentTrace entry[kSets][2];
  // The bits of each slot's u, side by side: most looks find no kept ray,
  // and these tell so without reading the entries (700 KB in all).
  uint64_t uBits[kSets][2];
  uint8_t filled[kSets] = {};  // slots of the set in use, 0 to 2
  uint8_t older[kSets] = {};   // which of the set's two was kept first
};

struct CentresAhead {
  int32_t y;
  int32_t lastX;  // the pixels up to this column were looked at
  int32_t count;
  // Four wave-style centres (their rays), or eight of the flat style (their
  // octave loops side by side).
  int32_t x[kMaxFlatPoints];
  PixelRecord records[kMaxFlatPoints];
  WaveRayWeights weights[kMaxRaysTogether];
  // The rays the shading pass traced down to the water: an edge pixel
  // traces its sub-samples where its edge search has traced already, a
  // footprint estimate traces its neighbours where the pixel's other
  // sub-samples lie, and a trace of the same point with the same weights
  // takes the record. The context's table (null: none, every ray traced).
  RecentTraces* recent = nullptr;
  int32_t recentCount = 0;  // rays kept so far
  // Shaded single samples of edge pixels kept for their neighbours (or null).
  struct KeptSamples* samples = nullptr;
};

// Traces ahead the centres of pixels (x, y), ... of the job's row y from x on
// whose four corners agree (at most four, up to column `right` - 1), leaving
// the context's octave-weight cache as it was.
void TraceCentresAhead(int32_t x, int32_t y, int32_t right, RenderContext& ctx, const TileJob& job,
                       CentresAhead& ahead);
// The centre of pixel (x, y) from ahead when it is there and tracing it now
// would give the same record (a ray without water, or one whose octave
// weights are its own and whose seed is not the context's lodSeed); the
// context's cache then becomes what that trace leaves. False otherwise.
bool TakeCentreAhead(int32_t x, int32_t y, RenderContext& ctx, PixelRecord& centre);
