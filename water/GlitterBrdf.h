// Sun glitter on a rough sea: an anisotropic Beckmann microfacet reflectance
// whose slope variance is the wave detail the level-of-detail weights took
// away.
#pragma once

// Reflectance for the light direction l, view direction v and normal n, with
// the tangent axes tx and ty and the slope variances (along tx, along ty).
// Vectors are unit length, in the glitter frame (z along the mean normal).
float GlitterBrdf(const double l[3], const double v[3], const double n[3], const double tx[3],
                  const double ty[3], const double sigma2[2]);

// Smith's masking term for a direction at cosine mu to the normal over
// slopes of variance s; never negative.
float Lambda(float mu, double s);
