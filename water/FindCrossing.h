// Where an edge between two classes crosses a segment of a pixel.
#pragma once

#include <cstdint>

struct RenderContext;

// Bisects the pixel-relative segment P-Q of pixel (x, y) six times with
// traces at the pixel's seed. Fails when any trace shows a class other than
// classA and classB; otherwise t is the fraction along P-Q of the last
// midpoint traced and point that midpoint.
bool FindCrossing(int32_t x, int32_t y, const float p[2], const float q[2], int32_t classA,
                  int32_t classB, RenderContext& ctx, float& t, float point[2]);
