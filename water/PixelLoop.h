// The pixel loop of a render job: the job's context and its work on the worker
// thread, the shading pass over the traced grid, the samples a pixel takes from
// the grid or on the spot, supersampling, straight edges blended by coverage, and
// the preview's guides drawn over the water.
#pragma once

#include <cstdint>

#include "water/WaveField.h"

// -----------------------------------------------------------------------------
// Render job
// -----------------------------------------------------------------------------
// The render job's context lifecycle and its work on the worker thread.

struct PluginGlobals;
struct RenderContext;
struct TiledImage;
struct TileJob;

// A zero-initialised context; null when memory runs out.
RenderContext* CreateRenderContext();
// Frees a context from CreateRenderContext (null is fine; its tables of kept
// rays and samples belong to the pool's slot).
void DestroyRenderContext(RenderContext* ctx);
// Binds the job and its source image into job.context and derives the scene
// from the current settings. Runs on the calling thread.
void PrepareRenderContext(TileJob& job);
// Derives what every job of a batch shares into ctx: the image size of
// sourceImage (or the offline rectangle of globals), the reset scratch and
// the scene from the current settings and noise tables. Leaves ctx's job,
// record grid and buffer alone. False (ctx unchanged) without settings.
bool DeriveBatchContext(RenderContext& ctx, TiledImage* sourceImage, PluginGlobals* globals);
// Starts job.context as a copy of a context derived for the job's batch,
// keeping the job's own record grid and binding the job.
void BindBatchContext(TileJob& job, const RenderContext& batch);
// Traces the job's record grid and shades its pixels. Runs on a worker.
void RenderJobWork(TileJob& job);

// -----------------------------------------------------------------------------
// Shade job
// -----------------------------------------------------------------------------
// The shading pass of a render job, after its record grid has been traced.

struct TileJob;

// Shades every pixel of the job's rectangle and stores the finished colour
// (r, g, b, a, NaN components as 0) in the colour field of the pixel's grid
// record, from where compositing takes it. Runs on the job's worker thread;
// a job without a context, grid or source image is left alone.
void ShadeJob(TileJob& job);

// -----------------------------------------------------------------------------
// Corner sample
// -----------------------------------------------------------------------------
// The reflection sample of a pixel taken from the job's traced corner grid.

struct PixelRecord;
struct RenderContext;

// Copies a record's sample state (blur, surface hit, footprint) into the
// context before a lookup, with the jitter flag and no fixed level. Answers
// false, marking the record and clearing out, when the record has no source
// sample (a kind whose low five bits are below 2).
bool BeginSample(RenderContext& ctx, PixelRecord& record, bool jitter, float out[4]);

// The filtered colour seen at pixel (x, y): the point is the average of the
// four corner records' points, the footprint the differences of the bottom
// right one from its left and upper neighbours, widened by record (x, y)'s
// own spread on a wave hit. With jitter, levels and taps are chosen by noise.
void CornerSample(int32_t x, int32_t y, RenderContext& ctx, bool jitter, float out[4]);

// -----------------------------------------------------------------------------
// Sub sample
// -----------------------------------------------------------------------------
// A reflection sample at a sub-pixel position, traced on the spot.

struct FootprintCache;
struct PixelRecord;
struct RenderContext;

// Traces the pixel-relative position (px, py) of pixel (x, y) (sample space
// x + px - 1, y + py - 1) into record and samples the source image there with
// the footprint of the record's class, estimated once per class through the
// cache. Jitter stays off.
void SubSample(int32_t x, int32_t y, float px, float py, RenderContext& ctx, FootprintCache& cache,
               float out[4], PixelRecord& record);

struct ShadeSetup;
// SubSample and ShadeSample of up to count (at most kMaxRaysTogether)
// positions one after the other, into out[k] and records[k]; returns how
// many it took, at least one. The wave style's samples whose seed is the
// context's cached one trace their own rays together.
int SubSamples(int32_t x, int32_t y, int count, const float* px, const float* py,
               RenderContext& ctx, const ShadeSetup& setup, FootprintCache& cache,
               float (*out)[4], PixelRecord* records);

// -----------------------------------------------------------------------------
// Kept samples
// -----------------------------------------------------------------------------
// Single traced samples of the wave style's final pass, kept for the pixels
// that take a sample at the same point: the lower sample of a pixel whose
// edge runs across it is the upper one of the pixel below, the right sample
// of an edge running down is the left one of the next pixel, and a corner
// cut off samples a corner of the grid that up to four pixels share.

// A shaded sample at sample-space point (xs, ys) traced with seed, taken
// when the context did not hold seed's octave weights (so the trace computed
// its own), and what it left in the context.
struct KeptSample {
  float xs, ys;
  uint32_t seed;
  bool used;
  bool keepsPicture;
  bool began;        // the record had a source sample: the sample state was set
  bool looked;       // ... and a lookup chose a level (fixedLod)
  bool descended;    // a ray went down to the water: the weight cache was set
  float colour[4];   // shaded, as Supersample accumulates it
  float sampleBlur;
  uint8_t sampleHit;
  float sampleFootprint[4];
  float fixedLod;
  OctaveWeightCache after;
};

// A direct-mapped table of kept samples, one per job.
struct KeptSamples {
  static constexpr int kSize = 512;
  KeptSample entry[kSize];
};

// -----------------------------------------------------------------------------
// Supersample
// -----------------------------------------------------------------------------
// The average of several shaded samples of one pixel.

struct PixelShade;
struct RenderContext;
struct ShadeSetup;

// Sub-modes of Supersample.
enum : int {
  kSuperGrid = 0,            // a row, a column or a 5 x 5 grid by the pixel's edge flags
  kSuperSingle = -1,         // one traced sample at the base point
  kSuperJitteredCorner = -3, // one jittered sample from the corner grid
};

// Shades samples on a grid about the pixel-relative point (baseX, baseY)
// (0, 0 the pixel's top-left corner, 1, 1 its bottom-right) and averages them
// weighted by alpha into out.colour; out.sampleCount is the number taken.
// The grid of kSuperGrid follows out.edgeFlags: across the pixel in 17 steps
// for bit 0, down it for bit 1, 5 x 5 for both.
void Supersample(int32_t x, int32_t y, float baseX, float baseY, RenderContext& ctx,
                 const ShadeSetup& setup, int subMode, PixelShade& out);

// -----------------------------------------------------------------------------
// Classify corners
// -----------------------------------------------------------------------------
// The pattern of the four corner classes of a pixel.

struct PixelShade;

// 0 all corners alike; 1 an edge from left to right; 2 an edge from top to
// bottom; 3..6 the top-left, top-right, bottom-left or bottom-right corner
// cut off; 7 anything else (diagonal splits, three or four classes).
int ClassifyCorners(const PixelShade& shade);

// -----------------------------------------------------------------------------
// Blend coverage
// -----------------------------------------------------------------------------
// Blends two samples of a pixel cut by a straight edge.

// w is the share of the pixel on c2's side. Colours are r, g, b, a.
void BlendCoverage(const float c1[4], const float c2[4], float w, float out[4]);

// -----------------------------------------------------------------------------
// Analytic edge
// -----------------------------------------------------------------------------
// Anti-aliasing of a straight edge through a pixel from two samples blended
// by the area the edge cuts off.

struct PixelShade;
struct RenderContext;
struct ShadeSetup;

// For corner patterns 1..6 of out.edgeCase: finds where the edge crosses the
// pixel's sides, shades one sample on each side and blends them by covered
// area into out.colour (sampleCount 2). False when a crossing search meets a
// third class; out.colour is then unchanged.
bool AnalyticEdge(int32_t x, int32_t y, RenderContext& ctx, const ShadeSetup& setup,
                  PixelShade& out);

// -----------------------------------------------------------------------------
// Preview overlays
// -----------------------------------------------------------------------------
// The dialog preview's guides drawn over the water: dashed horizon and
// offset lines and the cross of the ripple centre.

struct RenderContext;

// Composites the guides at pixel (x, y) over colour (r, g, b, a); the caller
// draws them in the dialog preview only.
void DrawPreviewOverlays(int32_t x, int32_t y, const RenderContext& ctx, float colour[4]);
