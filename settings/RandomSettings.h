// Random settings: the dialog's "&Dice" (most of the look) and "&Ecce" (a new
// wave pattern only), drawn from the C library's rand().
#pragma once

#include <cstdint>

// A whole number uniformly distributed over lo..hi, drawn by rejection from
// bits 4..14 of rand(). Answers lo when hi <= lo.
int32_t RandomInt(int32_t lo, int32_t hi);
// (rand() mod 1000) x 0.001: 0..0.999 in steps of 0.001.
double RandomUnit();

// Replaces the look's floats, seed and colours of gParams with random values;
// horizon, offset, spin, light, style, glue, centre and name stay.
void RandomizeLook();
// randomSeed = rand() AND 2047.
void RandomizeSeed();
// name = "random settings".
void NameRandom();

// Colour conversions used by the random colours; every value in 0..1 except
// where a hue leaves its range (handled by the sextant rules).
struct Rgb {
  double r, g, b;
};
// h in turns.
Rgb HsvToRgb(double h, double s, double v);
void RgbToHsl(double r, double g, double b, double* h, double* s, double* l);
Rgb HslToRgb(double h, double s, double l);
