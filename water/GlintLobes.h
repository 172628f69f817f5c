// The sun-facing lobes of the water: the broad sheen, the sharp glint lobe
// and the specular glint built on it.
#pragma once

// Fifth-degree lobes that rise from 0 at x = 0.92.
double SheenLobe(double x);
double GlintLobe(double x);

// The glint of the light L seen along the view ray D on a surface with the
// unit normal N (all unit vectors, world axes).
double SpecularGlint(const double n[3], const double l[3], const double d[3]);
