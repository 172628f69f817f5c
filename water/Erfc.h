// A closed-form approximation of the complementary error function.
#pragma once

// 2 e^(-x^2) / (sqrt(1.52 x^2 + 4) + 2.319 x) for x > 0, mirrored as
// 2 - Erfc(-x) below; rounded to single precision.
float Erfc(double x);
