// Blends two samples of a pixel cut by a straight edge.
#pragma once

// w is the share of the pixel on c2's side. Colours are r, g, b, a.
void BlendCoverage(const float c1[4], const float c2[4], float w, float out[4]);
