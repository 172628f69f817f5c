// Draws the benchmark scene at any size: a sky graded from blue to a warm
// haze, a low sun, three mountain ridges and a shore line at half the
// picture's height (where the water's horizon lies by default), with a fine
// grain so that no region is flat. Writes it as an 8-bit PNG, a 16-bit TIFF
// and a 32-bit float TIFF through the host program's image writers.
//
//   nuvra_bench_scene WIDTH HEIGHT OUTPUT_PREFIX
//     -> PREFIX8.png PREFIX16.tif PREFIX32.tif
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/HostImage.h"
#include "app/ImageIo.h"

namespace {

struct Rgb {
  double r, g, b;
};

// A ridge: a polyline of (x, y) points in a 960 x 600 frame, filled below.
struct Ridge {
  std::vector<std::pair<double, double>> points;
  Rgb colour;
};

double RidgeTop(const Ridge& ridge, double x) {
  const auto& p = ridge.points;
  for (size_t i = 1; i < p.size(); ++i)
    if (x <= p[i].first) {
      double t = (x - p[i - 1].first) / (p[i].first - p[i - 1].first);
      return p[i - 1].second + t * (p[i].second - p[i - 1].second);
    }
  return p.back().second;
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Hex(unsigned v) {
  return {double(v >> 16 & 255), double(v >> 8 & 255), double(v & 255)};
}

// A small integer hash for the grain: the same picture on every run.
uint32_t Hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT OUTPUT_PREFIX\n", argv[0]);
    return 2;
  }
  const int32_t width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  const std::string prefix = argv[3];
  if (width < 16 || height < 16 || width > 30000 || height > 30000) {
    std::fprintf(stderr, "the size must be 16 to 30000 pixels on each side\n");
    return 2;
  }

  const std::vector<Ridge> ridges = {
      {{{0, 230}, {90, 160}, {170, 200}, {260, 110}, {360, 190}, {440, 140}, {560, 210},
        {650, 150}, {760, 200}, {860, 130}, {960, 180}},
       Hex(0x7d6f9c)},
      {{{0, 270}, {120, 215}, {210, 255}, {330, 205}, {470, 265}, {600, 225}, {720, 260},
        {840, 215}, {960, 255}},
       Hex(0x4b5a6e)},
      {{{0, 292}, {60, 276}, {140, 286}, {250, 268}, {380, 290}, {520, 275}, {640, 291},
        {780, 273}, {900, 287}, {960, 280}},
       Hex(0x2f4a2f)},
  };
  const Rgb skyTop = Hex(0x5b86c4), skyLow = Hex(0xf6c37a), sun = Hex(0xfff3c0);
  const Rgb sand = Hex(0xc9b98f), ground = Hex(0x23381f);

  // One 8-bit picture; the deeper formats carry the same values.
  const double sx = 960.0 / width, sy = 600.0 / height;
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  std::vector<double> tops(ridges.size() * size_t(width));
  for (int32_t x = 0; x < width; ++x)
    for (size_t k = 0; k < ridges.size(); ++k)
      tops[k * width + x] = RidgeTop(ridges[k], (x + 0.5) * sx);
  for (int32_t y = 0; y < height; ++y) {
    const double fy = (y + 0.5) * sy;
    for (int32_t x = 0; x < width; ++x) {
      const double fx = (x + 0.5) * sx;
      Rgb c = Mix(skyTop, skyLow, fy / 600.0);
      const double dx = fx - 640, dy = fy - 175;
      if (dx * dx + dy * dy < 40.0 * 40.0) c = sun;
      for (size_t k = 0; k < ridges.size(); ++k)
        if (fy >= tops[k * width + x]) c = ridges[k].colour;
      if (fy >= 297) c = sand;
      if (fy >= 303) c = ground;
      const double grain = double(Hash(uint32_t(x), uint32_t(y)) % 9) - 4.0;
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(std::clamp(c.r + grain, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(c.g + grain, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(c.b + grain, 0.0, 255.0));
    }
  }

  for (int32_t depth : {8, 16, 32}) {
    HostImage image;
    image.width = width;
    image.height = height;
    image.colorPlanes = 3;
    image.depth = depth;
    std::string error;
    if (!AllocateHostImage(image, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const size_t n = rgb.size();
    for (size_t i = 0; i < n; ++i) {
      if (depth == 8) {
        image.pixels[i] = rgb[i];
      } else if (depth == 16) {
        const uint16_t v = uint16_t((uint32_t(rgb[i]) * 32768u + 127u) / 255u);
        std::memcpy(&image.pixels[2 * i], &v, 2);
      } else {
        const float v = float(rgb[i]) / 255.0f;
        std::memcpy(&image.pixels[4 * i], &v, 4);
      }
    }
    const std::string path = prefix + std::to_string(depth) + (depth == 8 ? ".png" : ".tif");
    if (!WriteImageFile(path, depth == 8 ? ImageFileFormat::png : ImageFileFormat::tiff, image,
                        &error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
