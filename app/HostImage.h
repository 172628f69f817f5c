// The image the host program filters: interleaved planes in the host's element
// type (8-bit, 16-bit with 32768 as full white, or 32-bit float with 1.0 as
// full white), colour planes first and the transparency plane last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HostImage {
  int32_t width = 0, height = 0;
  int32_t colorPlanes = 0;  // 1 gray, 3 RGB
  bool hasAlpha = false;
  int32_t depth = 0;        // 8, 16 or 32 (float) bits per element
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> iccProfile;  // embedded colour profile, kept on output
  // 16-bit images read from a file: the file's own value of every element
  // (0..65535), beside the host values in `pixels`. Host values have only
  // 32769 steps, so an element the filter leaves alone is written back from
  // here rather than from its host value. Never changed once read, so copies
  // of the image (the host's output starts as one) share it. Null for other
  // images.
  std::shared_ptr<const std::vector<uint16_t>> fileValues16;
  std::vector<uint8_t> exif;        // Exif block of a JPEG file (after "Exif\0\0"), kept on JPEG output
};

inline int32_t ImagePlanes(const HostImage& image) {
  return image.colorPlanes + (image.hasAlpha ? 1 : 0);
}
inline int32_t ElementBytes(int32_t depth) { return depth == 8 ? 1 : depth == 16 ? 2 : 4; }
inline int64_t PixelBytes(const HostImage& image) {
  return int64_t(ImagePlanes(image)) * ElementBytes(image.depth);
}
inline int64_t RowBytes(const HostImage& image) { return PixelBytes(image) * image.width; }
inline int64_t ImageBytes(const HostImage& image) { return RowBytes(image) * image.height; }

// Whether the layout and size are ones the host takes (sides 1..300000,
// gray or RGB, 8/16/32 bits, at most 16 GiB in all); false with a reason.
bool CheckHostImageLayout(const HostImage& image, std::string* error);
// Sizes the pixel store; false when the size is not sane (zero, negative or
// beyond what the host accepts).
bool AllocateHostImage(HostImage& image, std::string* error);

// 16-bit file values (0..65535) to host values (0..32768) and back, rounded.
inline uint16_t FileToHost16(uint32_t v) {
  return uint16_t((uint64_t(v) * 65536u + 65535u) / 131070u);
}
inline uint16_t HostToFile16(uint32_t v) {
  if (v > 32768u) v = 32768u;
  return uint16_t((uint64_t(v) * 131070u + 32768u) / 65536u);
}

// The pixels of a 16-bit image hold file values: keeps them in fileValues16
// and turns the pixels into host values.
void MapFileToHost16(HostImage& image);
// The file value of 16-bit element i: the kept file value while the host
// value is still the one it maps to, else the host value mapped back.
inline uint16_t FileValue16(const HostImage& image, size_t i) {
  const uint16_t host = reinterpret_cast<const uint16_t*>(image.pixels.data())[i];
  if (image.fileValues16 && i < image.fileValues16->size()) {
    const uint16_t file = (*image.fileValues16)[i];
    if (FileToHost16(file) == host) return file;
  }
  return HostToFile16(host);
}

// "Gray", "RGB", "Gray16", "RGB48", "Gray32", "RGB96" with " + alpha" when
// there is a transparency plane.
std::string DescribeImage(const HostImage& image);
