// Drawing contexts of the window layer: fills, frames, lines, stretched
// pictures, text, focus rectangles and pixel blits, in device pixels of the
// window the context belongs to. Pictures (Bitmap) are decoded here from the
// encoded bytes of the plug-in's resources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Window.h"

// Colours as 0x00BBGGRR words, the way a dialog names them.
using ColourRef = uint32_t;
constexpr ColourRef Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return ColourRef(r) | (ColourRef(g) << 8) | (ColourRef(b) << 16);
}
constexpr uint8_t RedOf(ColourRef c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GreenOf(ColourRef c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t BlueOf(ColourRef c) { return uint8_t((c >> 16) & 0xFF); }

// A context over the whole window (dialog or control) outside painting, and
// the one of a paint message; what is drawn shows once it is released.
DrawContext GetDrawContext(Window window);
void ReleaseDrawContext(Window window, DrawContext dc);
DrawContext BeginPaint(Window dialog);
void EndPaint(Window dialog, DrawContext dc);

// Drawing stays inside this rectangle until reset (null: no clipping).
void SetClip(DrawContext dc, const WinRect* rect);

void FillRect(DrawContext dc, const WinRect& rect, ColourRef colour);
// A line from (x0, y0) to (x1, y1), the end point not drawn, `width` pixels wide.
void DrawLine(DrawContext dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColourRef colour,
              int32_t width);
// Draws the dotted focus rectangle just inside rect.
void DrawFocusRect(DrawContext dc, const WinRect& rect);

// Stretches the picture into the rectangle (colour-on-colour: smooth).
void StretchPicture(DrawContext dc, Bitmap picture, const WinRect& rect);
// Draws a picture with its transparency at (x, y) at w x h.
void DrawIconPicture(DrawContext dc, Bitmap picture, int32_t x, int32_t y, int32_t w, int32_t h);
// Copies rows of pixels (24-bit B, G, R or 32-bit B, G, R, X; the top row
// first, rows rowBytes apart) with their top left corner at (x, y).
void BlitPixels(DrawContext dc, const uint8_t* bits, int32_t width, int32_t height,
                int32_t rowBytes, int32_t bitsPerPixel, int32_t x, int32_t y);

// Fonts: a face and a character height in pixels.
Font CreateFontOf(const char* face, int32_t pixelHeight, bool bold);
void DestroyFont(Font font);
// The text's width and height in the font.
void MeasureText(DrawContext dc, Font font, const char* text, int32_t* width, int32_t* height);
// Writes the text with the top of its cell at (x, y), transparent background.
void WriteText(DrawContext dc, Font font, const char* text, int32_t x, int32_t y,
               ColourRef colour);

// Pictures: decoded from encoded bytes (PNG, JPEG), at width x height (the
// picture's own size when width is 0), or null when the bytes do not decode.
Bitmap DecodePicture(const void* bytes, size_t size, int32_t width, int32_t height);
void DestroyPicture(Bitmap picture);
int32_t PictureWidth(Bitmap picture);
int32_t PictureHeight(Bitmap picture);
// A picture from 32-bit rows (B, G, R, A; the top row first).
Bitmap PictureFromPixels(const uint8_t* bits, int32_t width, int32_t height, int32_t rowBytes);
// The picture of a whole open dialog as drawn on screen (its controls
// included), written as a PNG file; false when it cannot be written.
bool SaveDialogPicture(Window dialog, const char* path);
