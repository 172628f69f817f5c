// The ids of the pictures, icons and cursors the dialog draws.
#pragma once

#include <cstdint>

// JPEG pictures.
constexpr int32_t kJpegLogo = 312;
constexpr int32_t kJpegDotEmpty = 342;
constexpr int32_t kJpegHeaderWater = 343;  // heads style to the colours
constexpr int32_t kJpegHeaderScene = 344;  // heads horizon to spin
constexpr int32_t kJpegHeaderRings = 345;  // heads size to undulation
constexpr int32_t kJpegLightPad = 346;
// Bitmaps.
constexpr int32_t kBitmapTrackWaves = 101;
constexpr int32_t kBitmapTrackPlain = 102;
constexpr int32_t kBitmapThumb = 120;
constexpr int32_t kBitmapThumbDouble = 200;
constexpr int32_t kBitmapInfo = 179;
constexpr int32_t kBitmapInfoDouble = 303;
constexpr int32_t kBitmapMemoryCentre = 217;
// Icons.
constexpr int32_t kIconZoomIn = 5;
constexpr int32_t kIconEcce = 164;
constexpr int32_t kIconZoomOut = 169;
constexpr int32_t kIconDice = 184;
constexpr int32_t kIconLoad = 185;
constexpr int32_t kIconSave = 186;
constexpr int32_t kIconUndo = 187;
constexpr int32_t kIconNextMode = 188;
constexpr int32_t kIconAbout = 192;
constexpr int32_t kIconReset = 225;
constexpr int32_t kIconPsd = 234;
constexpr int32_t kIconWebPage = 235;
constexpr int32_t kIconInfo = 236;
constexpr int32_t kIconLightMarker = 308;
// Cursors.
constexpr int32_t kCursorPanning = 107;
constexpr int32_t kCursorOverPreview = 109;
