#include "water/OctaveValue.h"

double OctaveShape(double x, double y, float c) { return CrossedCrests(x, y, c); }
