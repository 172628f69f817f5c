// Copies the host's input buffer of one tile into the source image.
#pragma once

#include <cstdint>

struct TiledImage;

// The host has just delivered its input for the tile's rectangle: all its
// rows and its full 512 columns, edge pixels replicated beyond the image.
// Copies it into tile tileIndex of level 0 without scaling; nothing is copied
// when the image's format does not match the host's depth (Rgba8 for 8-bit,
// Rgba16 for 16-bit, RgbaFloat for 32-bit) or there is no input buffer.
void LoadHostTile(TiledImage& image, int32_t tileIndex);
