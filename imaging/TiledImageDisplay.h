// Display bitmaps of images: 24-bit top-down device-independent bitmaps
// (rows of B, G, R bytes padded to a multiple of 4), and drawing an image
// scaled to a rectangle through a drawing callback of the window layer.
#pragma once

#include <cstdint>

#include "imaging/IRect.h"
#include "imaging/TiledImage.h"

// The device-independent bitmap header, field for field.
struct DisplayBitmapHeader {
  uint32_t size;         // 40
  int32_t width;
  int32_t height;        // negative: rows run top-down
  uint16_t planes;       // 1
  uint16_t bitCount;     // 24
  uint32_t compression;  // 0, none
  uint32_t imageBytes;
  int32_t xPixelsPerMetre, yPixelsPerMetre;  // 10
  uint32_t coloursUsed, coloursImportant;    // 0
};

struct DisplayBitmap {
  DisplayBitmapHeader header;
  int32_t rowBytes;  // 3 x width rounded up to a multiple of 4
  uint8_t* bits;     // the top row first
};

// The bitmap of level 0 of an Rgba8 image; null for other formats, images
// without tiles, or when memory runs out.
DisplayBitmap* MakeDisplayBitmap(const TiledImage* image);
void FreeDisplayBitmap(DisplayBitmap* bitmap);

// Puts a bitmap on the window with its top-left corner at (x, y).
using DisplayDrawProc = void (*)(void* window, const DisplayBitmap& bitmap, int32_t x, int32_t y);

// Resamples the image (bias 0.1) into a temporary image of the rectangle's
// size in the image's format and draws its bitmap at the rectangle's
// top-left corner. False when nothing could be drawn.
bool DrawImageScaled(void* window, const TiledImage* image, IRect rect, DisplayDrawProc draw);
