// JPEG files through libjpeg: 8-bit gray or RGB (YCbCr) images. Reading keeps
// the colour profile (the APP2 ICC_PROFILE chunks) and the Exif block (APP1)
// and applies the Exif orientation, as image tools do: the pixels are turned
// upright and the block's orientation tag is set to 1, so a reader does not
// turn them a second time. Writing puts both back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/HostImage.h"

// Quality 1..100; at 90 and above chroma is kept at full resolution (4:4:4),
// below it is halved both ways (4:2:0).
constexpr int kDefaultJpegQuality = 92;
constexpr int kFullChromaQuality = 90;

bool ReadJpegFile(const std::string& path, HostImage* image, std::string* error);
bool WriteJpegFile(const std::string& path, const HostImage& image, int quality, std::string* error);

// The orientation tag (1..8) of an Exif block (the TIFF structure after
// "Exif\0\0"), or 0 when there is none or the block is malformed.
int ExifOrientation(const std::vector<uint8_t>& exif);
// Rewrites the orientation tag in place; false when the block has none.
bool SetExifOrientation(std::vector<uint8_t>* exif, int orientation);
// Turns an image stored with Exif orientation 2..8 upright.
void ApplyOrientation(HostImage* image, int orientation);
