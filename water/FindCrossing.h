// Where an edge between two classes crosses a segment of a pixel.
#pragma once

#include <climits>
#include <cstdint>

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
