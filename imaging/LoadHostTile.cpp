#include "imaging/LoadHostTile.h"

#include "host/PluginMain.h"
#include "imaging/HostPixelFormat.h"
#include "imaging/TiledImage.h"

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

}  // namespace

void LoadHostTile(TiledImage& image, int32_t tileIndex) {
  if (!image.tiles || tileIndex < 0 || tileIndex >= image.tileCount) return;
  const TileRecord& tile = image.tiles[tileIndex];
  if (!tile.pixels) return;

  HostPixelFormat f;
  FillHostPixelFormat(f, 0, 1, nullptr, nullptr);
  if (!f.input) return;
  const PixelFormat wanted = HostWorkingFormat();
  if (image.format != wanted) return;

  const uint8_t* in = static_cast<const uint8_t*>(f.input);
  for (int32_t row = 0; row < tile.rows; ++row) {
    const uint8_t* hostRow = in + int64_t(row) * f.inputRowBytes;
    const int64_t first = int64_t(row) * kTileSize;
    switch (wanted) {
      case RgbaFloat:
        CopyRow(f, reinterpret_cast<const float*>(hostRow),
                static_cast<float*>(tile.pixels) + first * 4, 1.0f);
        break;
      case Rgba16:
        CopyRow(f, reinterpret_cast<const uint16_t*>(hostRow),
                static_cast<uint16_t*>(tile.pixels) + first * 4, uint16_t(32768));
        break;
      default:
        CopyRow8(f, hostRow, static_cast<uint32_t*>(tile.pixels) + first);
        break;
    }
  }
}
