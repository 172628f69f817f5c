// Small double-precision vectors of the wave scene (world axes: Y up, Z away
// from the viewer) and of the spin frame.
#pragma once

#include <cmath>

struct Vec3d {
  double x, y, z;
};

// A point of the spin frame: u across, v down (both in image widths).
struct Vec2d {
  double u, v;
};

// A point in normalised image coordinates (0..1 across and down).
struct ImagePoint {
  double x, y;
};

inline Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Unit vector along a; the zero vector stays zero.
inline Vec3d Normalise(Vec3d a) {
  double len = std::sqrt(Dot(a, a));
  if (len == 0) return {0, 0, 0};
  return {a.x / len, a.y / len, a.z / len};
}
