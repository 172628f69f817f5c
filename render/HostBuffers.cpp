// The host's buffers as the render sees them: the description of the host's
// buffers and depth filled from the host's record for each job, the working
// format of images that mirror the host image, and loading the host image
// tile by tile into the source image (its rows copied on the pool's threads).
#include "render/HostBuffers.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/TiledImage.h"
#include "platform/PluginApi.h"
#include "render/JobRunner.h"
#include "settings/ParamBlock.h"

// -----------------------------------------------------------------------------
// Host pixel format
// -----------------------------------------------------------------------------

namespace {

void FillPreview(HostPixelFormat& f, const PluginGlobals* g) {
  if (!g || !g->previewBuffer || g->previewWidth <= 0 || g->previewHeight <= 0) return;
  const int64_t stride = int64_t(g->previewWidth) * g->previewHeight;
  const int32_t planes = g->previewPlanes;
  // The colour writer touches three planes, the gray writer one.
  const int64_t needed = stride * (planes >= 3 ? 3 : 1);
  if (planes < 1 || needed > g->previewBufferSize) return;
  f.preview = g->previewBuffer;
  f.previewWidth = g->previewWidth;
  f.previewHeight = g->previewHeight;
  f.previewStride = int32_t(stride);
  f.previewPlanes = planes;
}

}  // namespace

void FillHostPixelFormat(HostPixelFormat& f, int32_t target, int32_t glue,
                         TiledImage* targetImage, const PluginGlobals* globals) {
  f = HostPixelFormat{};
  f.target = target;
  f.glue = glue;
  f.targetImage = targetImage;

  int32_t mode = plugInModeRGBColor, depth = 8;
  if (const FilterRecord* fr = gFilterRecord) {
    mode = fr->imageMode;
    depth = fr->depth;
    f.hasTransparency = fr->filterCase == filterCaseEditableTransparencyNoSelection ||
                        fr->filterCase == filterCaseEditableTransparencyWithSelection;
    f.planes = fr->planes;
    f.inputPlanes = fr->inHiPlane - fr->inLoPlane + 1;
    f.columnStep = fr->planes;
    // The transparency plane follows the layer's colour planes.
    f.alphaPlane = fr->inLayerPlanes > 0 ? fr->inLayerPlanes : fr->planes - 1;
    if (target != kTargetOfflineImage) {
      f.input = fr->inData;
      f.inputRowBytes = fr->inRowBytes;
      f.output = fr->outData;
      f.outputRowBytes = fr->outRowBytes;
      f.outputRect = GetOutRect();
      if (fr->haveMask && fr->maskData) {
        f.mask = static_cast<const uint8_t*>(fr->maskData);
        f.maskRowBytes = fr->maskRowBytes;
      }
    }
  }

  f.gray = f.planes < 3;
  f.is8Bit = (mode == plugInModeGrayScale || mode == plugInModeRGBColor) && depth <= 8;
  f.is16Bit = (mode == plugInModeGray16 || mode == plugInModeRGB48) && depth == 16;
  f.is32Bit = mode == plugInModeRGB96 || mode == plugInModeGray32 || depth == 32;

  switch (target) {
    case kTargetHostImage:
      f.floatTarget = f.is32Bit;
      break;
    case kTargetOfflineImage:
      f.floatTarget =
          targetImage && (targetImage->format == GrayFloat || targetImage->format == RgbaFloat);
      break;
    default:
      f.floatTarget = 0;
      break;
  }

  if (f.is32Bit) {
    f.maxValue = 65535;
    f.alphaFull = 1;
    f.fullScale = 1.0f;
    f.halfValue = 32767;
    f.unitValue = 1;
  } else if (f.is16Bit) {
    f.maxValue = 32768;
    f.alphaFull = 32768;
    f.fullScale = 32768.0f;
    f.halfValue = 16384;
    f.unitValue = 1;
  } else {
    f.maxValue = 255;
    f.alphaFull = 255;
    f.fullScale = 255.0f;
    f.halfValue = 128;
    f.unitValue = 128;
  }
  f.invMaxValue = 1.0f / float(f.maxValue);
  f.invAlphaFull = 1.0f / float(f.alphaFull);
  f.invFullScale = 1.0f / f.fullScale;

  if (target == kTargetPreview) FillPreview(f, globals);
}

PixelFormat HostWorkingFormat() {
  HostPixelFormat f;
  FillHostPixelFormat(f, 0, 1, nullptr, nullptr);
  return f.is32Bit ? RgbaFloat : f.is16Bit ? Rgba16 : Rgba8;
}

// -----------------------------------------------------------------------------
// Load host tile
// -----------------------------------------------------------------------------

namespace {

// One row of 512 host pixels into four-component elements of type T.
template <typename T>
void CopyRow(const HostPixelFormat& f, const T* in, T* out, T full) {
  const int32_t step = f.inputPlanes;
  for (int32_t x = 0; x < kTileSize; ++x, in += step, out += 4) {
    if (f.gray) {
      out[0] = out[1] = out[2] = in[0];
    } else {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
    out[3] = f.hasTransparency ? in[f.alphaPlane] : full;
  }
}

// 8-bit pixels are packed into one word: R << 24 | G << 16 | B << 8 | A.
void CopyRow8(const HostPixelFormat& f, const uint8_t* in, uint32_t* out) {
  const int32_t step = f.inputPlanes;
  for (int32_t x = 0; x < kTileSize; ++x, in += step) {
    uint32_t r, g, b;
    if (f.gray) {
      r = g = b = in[0];
    } else {
      r = in[0];
      g = in[1];
      b = in[2];
    }
    const uint32_t a = f.hasTransparency ? in[f.alphaPlane] : 255u;
    out[x] = r << 24 | g << 16 | b << 8 | a;
  }
}

// Rows first .. end - 1 of a tile from the host's input buffer.
void CopyHostRows(const HostPixelFormat& f, const TileRecord& tile, PixelFormat format,
                  int32_t first, int32_t end) {
  const uint8_t* in = static_cast<const uint8_t*>(f.input);
  for (int32_t row = first; row < end; ++row) {
    const uint8_t* hostRow = in + int64_t(row) * f.inputRowBytes;
    const int64_t at = int64_t(row) * kTileSize;
    switch (format) {
      case RgbaFloat:
        CopyRow(f, reinterpret_cast<const float*>(hostRow),
                static_cast<float*>(tile.pixels) + at * 4, 1.0f);
        break;
      case Rgba16:
        CopyRow(f, reinterpret_cast<const uint16_t*>(hostRow),
                static_cast<uint16_t*>(tile.pixels) + at * 4, uint16_t(32768));
        break;
      default:
        CopyRow8(f, hostRow, static_cast<uint32_t*>(tile.pixels) + at);
        break;
    }
  }
}

// The tile the host has just delivered, when it can be copied: its record
// and the host's description. False when nothing is to be copied.
bool HostTileToCopy(const TiledImage& image, int32_t tileIndex, HostPixelFormat& f) {
  if (!image.tiles || tileIndex < 0 || tileIndex >= image.tileCount) return false;
  if (!image.tiles[tileIndex].pixels) return false;
  FillHostPixelFormat(f, 0, 1, nullptr, nullptr);
  return f.input && image.format == HostWorkingFormat();
}

}  // namespace

// -----------------------------------------------------------------------------
// Load host image
// -----------------------------------------------------------------------------

namespace {

// A tile's rows go into the image in bands on the pool's workers while the
// host's buffer holds the tile: done on the calling thread alone, the copy
// of a 12 MP image took about 50 ms, with every other core idle. At most
// one band per processor, so that no thread takes two while the others
// wait, and bands of at least 128 rows (four to a tile): the calling thread
// wakes the parked workers one after another, each wake an interrupt to an
// idle processor (a third of the calling thread's time in the profile), so
// fifteen bands of a 1 MB tile finished later than four, the more so on a
// busy machine.
constexpr int32_t kLoadBandMinRows = 128;

struct TileCopy {
  const HostPixelFormat* format;
  const TileRecord* tile;
  PixelFormat pixelFormat;
  int32_t bandRows;
};

void CopyBand(int32_t band, void* argument) {
  const TileCopy& c = *static_cast<const TileCopy*>(argument);
  const int32_t first = band * c.bandRows;
  int32_t end = first + c.bandRows;
  if (end > c.tile->rows) end = c.tile->rows;
  CopyHostRows(*c.format, *c.tile, c.pixelFormat, first, end);
}

}  // namespace

void LoadHostTile(TiledImage& image, int32_t tileIndex) {
  HostPixelFormat f;
  if (!HostTileToCopy(image, tileIndex, f)) return;
  const TileRecord& tile = image.tiles[tileIndex];
  int32_t bands = BatchProcessorCount();
  const int32_t most = (tile.rows + kLoadBandMinRows - 1) / kLoadBandMinRows;
  if (bands > most) bands = most;
  if (bands < 1) bands = 1;
  TileCopy copy = {&f, &tile, image.format, (tile.rows + bands - 1) / bands};
  RunOnPoolThreads((tile.rows + copy.bandRows - 1) / copy.bandRows, CopyBand, &copy);
}

namespace {

// Every page of the image written once, one tile per part, before the load
// copies into it: a new image's tiles are pages nobody touched yet, and all
// bands of one tile fault in the same page table, so the copy's threads
// queued on that table's lock (the faults took about 8 ms of a 12 MP load,
// and the mip build faulted in its levels the same way). A tile per thread
// faults in a page table of its own.
constexpr int64_t kTouchStrideBytes = 4096;  // the smallest page size

void TouchTilePart(int32_t part, void* argument) {
  const TiledImage& image = *static_cast<const TiledImage*>(argument);
  const TileRecord& tile = image.tiles[part];
  if (!tile.pixels) return;
  auto* bytes = static_cast<uint8_t*>(tile.pixels);
  const int64_t size = TileBytes(&image, tile);
  // An or of zero writes the page (a read would map the shared zero page
  // and fault again on the first write) without changing its bytes.
  for (int64_t at = 0; at < size; at += kTouchStrideBytes)
    std::atomic_ref<uint8_t>(bytes[at]).fetch_or(0, std::memory_order_relaxed);
}

}  // namespace

void TouchImagePages(TiledImage& image) {
  if (!image.tiles || image.tileCount <= 0) return;
  // The levels of an image without mips are never written: their pages
  // stay untouched, as they would without the touch.
  const int32_t tiles = image.edgeMode == EdgeNoMips ? image.lastTile[0] + 1 : image.tileCount;
  RunOnPoolThreads(tiles, TouchTilePart, &image);
}

void LoadHostImage(TiledImage& image) {
  if (!gParams || !image.tiles) return;
  TouchImagePages(image);
  ParamBlock& p = *gParams;
  const int32_t scale = p.previewScale, panX = p.panX, panY = p.panY;
  const int32_t target = p.renderTarget;
  const IRect in = GetInRect(), out = GetOutRect(), mask = GetMaskRect();
  p.previewScale = 1;
  p.panX = p.panY = 0;

  bool complete = true;
  for (int32_t t = image.firstTile[0]; t <= image.lastTile[0]; ++t) {
    const TileRecord& tile = image.tiles[t];
    RequestHostRect({tile.top, tile.left, tile.top + tile.rows, tile.left + kTileSize});
    const OSErr err = AdvanceHostState();
    if (err != noErr) {
      SetResult(err);
      if (gGlobals) {
        gGlobals->internalError = kLoadHostImageError;
        gGlobals->loadingFullTiles = 0;
      }
      complete = false;
      break;
    }
    LoadHostTile(image, t);
  }

  if (complete) image.mipState = 1;
  p.previewScale = scale;
  p.panX = panX;
  p.panY = panY;
  p.renderTarget = target;
  SetInRect(in);
  SetOutRect(out);
  SetMaskRect(mask);
}
