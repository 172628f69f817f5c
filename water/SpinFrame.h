// Normalised image coordinates to the turned frame of the horizon and back.
#pragma once

#include "water/RenderContext.h"
#include "water/WaveVector.h"

// (xn, yn) in 0..1 image units to (u, v): offsets from the image centre in
// image widths, turned so that the horizon is a line of constant v.
Vec2d MapToSpinFrame(double xn, double yn, const RenderContext& ctx);
// The inverse: a spin-frame point to normalised image coordinates (x, y).
ImagePoint ToImage(double u, double v, const RenderContext& ctx);
