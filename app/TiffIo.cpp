// TIFF files through libtiff: 8- and 16-bit unsigned and 32-bit float
// samples, gray or RGB with at most one extra sample (the transparency plane),
// in strips or tiles, interleaved or planar.
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/ImageIo.h"
#include "app/ImageRows.h"
#include "app/RunFiles.h"

namespace {

// The rows a TIFF file is first given memory for: its length times the
// ratio of a well-compressed (deflate) file. Rows beyond come as they decode.
constexpr int64_t kExpectedRatio = 1032;
// A tile buffer may take this much even for a small image (a 64 x 64 image
// in 512 x 512 tiles is fine; a tile of 16 x 738197520 is not).
constexpr int64_t kMaxSmallTileBytes = int64_t(64) << 20;

struct TiffMessages {
  std::string error;
};

int TiffErrorHandler(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* m = static_cast<TiffMessages*>(user);
  if (m && m->error.empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    m->error = buf;
  }
  return 1;
}
int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* OpenTiff(const std::string& path, const char* mode, TiffMessages* messages) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffErrorHandler, messages);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarningHandler, nullptr);
  TIFF* tif = TIFFOpenExt(path.c_str(), mode, opts);
  TIFFOpenOptionsFree(opts);
  return tif;
}

// Opens a regular file for reading without blocking on anything else.
TIFF* OpenTiffForReading(const std::string& path, TiffMessages* messages, int64_t* fileBytes,
                         std::string* error) {
  int fd = OpenRegularFile(path, error);
  if (fd < 0) return nullptr;
  struct stat st;
  *fileBytes = fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFF* tif = nullptr;
  if (opts) {
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffErrorHandler, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarningHandler, nullptr);
    tif = TIFFFdOpenExt(fd, path.c_str(), "r", opts);  // closes fd with the file
    TIFFOpenOptionsFree(opts);
  }
  if (!tif) {
    close(fd);
    *error = "corrupt or truncated TIFF file";
    if (!messages->error.empty()) *error += " (" + messages->error + ")";
  }
  return tif;
}

std::string WithDetail(const std::string& what, const TiffMessages& m) {
  return m.error.empty() ? what : what + " (" + m.error + ")";
}

// Copies one decoded row of `count` pixels of sample plane `sample` (or of all
// interleaved samples when `sample` < 0) into the image at (x, y).
void StoreSamples(HostImage& image, const uint8_t* src, int32_t x, int32_t y, int32_t count,
                  int sample, int samplesPerPixel) {
  int32_t planes = ImagePlanes(image);
  size_t elem = size_t(ElementBytes(image.depth));
  uint8_t* row = image.pixels.data() + size_t(y) * size_t(RowBytes(image));
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* dst = row + (size_t(x) + size_t(i)) * size_t(planes) * elem;
    if (sample < 0) {
      std::memcpy(dst, src + size_t(i) * size_t(samplesPerPixel) * elem, size_t(planes) * elem);
    } else {
      std::memcpy(dst + size_t(sample) * elem, src + size_t(i) * elem, elem);
    }
  }
}

// Associated (premultiplied) alpha to straight alpha, in file values.
void Unpremultiply(HostImage& image) {
  int32_t planes = ImagePlanes(image);
  size_t n = size_t(image.width) * size_t(image.height);
  if (image.depth == 32) {
    float* p = reinterpret_cast<float*>(image.pixels.data());
    for (size_t i = 0; i < n; ++i, p += planes) {
      float a = p[planes - 1];
      if (a > 0)
        for (int c = 0; c < planes - 1; ++c) p[c] /= a;
    }
  } else if (image.depth == 16) {
    uint16_t* p = reinterpret_cast<uint16_t*>(image.pixels.data());
    for (size_t i = 0; i < n; ++i, p += planes) {
      uint32_t a = p[planes - 1];
      if (a == 0) continue;
      for (int c = 0; c < planes - 1; ++c) {
        uint32_t v = (p[c] * 65535u + a / 2) / a;
        p[c] = uint16_t(v > 65535u ? 65535u : v);
      }
    }
  } else {
    uint8_t* p = image.pixels.data();
    for (size_t i = 0; i < n; ++i, p += planes) {
      uint32_t a = p[planes - 1];
      if (a == 0) continue;
      for (int c = 0; c < planes - 1; ++c) {
        uint32_t v = (p[c] * 255u + a / 2) / a;
        p[c] = uint8_t(v > 255u ? 255u : v);
      }
    }
  }
}

bool ReadTiffPixels(TIFF* tif, HostImage& image, int samplesPerPixel, bool planar,
                    TiffMessages& m, std::string* error) {
  size_t elem = size_t(ElementBytes(image.depth));
  int passes = planar ? samplesPerPixel : 1;
  if (TIFFIsTiled(tif)) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    tmsize_t tileSize = TIFFTileSize(tif);
    if (tw == 0 || th == 0 || tileSize <= 0) {
      *error = WithDetail("bad TIFF tile layout", m);
      return false;
    }
    size_t tileRow = size_t(tw) * elem * size_t(planar ? 1 : samplesPerPixel);
    if (size_t(tileSize) < tileRow * th) {
      *error = "bad TIFF tile size";
      return false;
    }
    if (int64_t(tileSize) > std::max(kMaxSmallTileBytes, ImageBytes(image))) {
      *error = "TIFF tiles of " + std::to_string(tw) + " x " + std::to_string(th) +
               " are far too large for a " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + " image";
      return false;
    }
    std::vector<uint8_t> tile;
    try {
      tile.resize(static_cast<size_t>(tileSize));
    } catch (const std::exception&) {
      *error = "out of memory for a " + std::to_string(tileSize) + "-byte TIFF tile";
      return false;
    }
    for (int s = 0; s < passes; ++s) {
      if (planar && s >= ImagePlanes(image)) break;
      for (uint32_t ty = 0; ty < uint32_t(image.height); ty += th)
        for (uint32_t tx = 0; tx < uint32_t(image.width); tx += tw) {
          if (TIFFReadTile(tif, tile.data(), tx, ty, 0, uint16_t(s)) < 0) {
            *error = WithDetail("corrupt or truncated TIFF file", m);
            return false;
          }
          uint32_t rows = std::min(th, uint32_t(image.height) - ty);
          uint32_t cols = std::min(tw, uint32_t(image.width) - tx);
          if (!GrowImageRows(image, int64_t(ty) + rows, error)) return false;
          for (uint32_t r = 0; r < rows; ++r)
            StoreSamples(image, tile.data() + r * tileRow, int32_t(tx), int32_t(ty + r),
                         int32_t(cols), planar ? s : -1, samplesPerPixel);
          if (tx + tw >= uint32_t(image.width) &&
              !ImageRowsDone(int64_t(s) * image.height + ty + rows, int64_t(passes) * image.height)) {
            *error = kImageIoStopped;
            return false;
          }
        }
    }
    return true;
  }
  tmsize_t lineSize = TIFFScanlineSize(tif);
  size_t needed = size_t(image.width) * elem * size_t(planar ? 1 : samplesPerPixel);
  if (lineSize <= 0 || size_t(lineSize) < needed) {
    *error = WithDetail("bad TIFF strip layout", m);
    return false;
  }
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  for (int s = 0; s < passes; ++s) {
    if (planar && s >= ImagePlanes(image)) break;
    for (int32_t y = 0; y < image.height; ++y) {
      if (TIFFReadScanline(tif, line.data(), uint32_t(y), uint16_t(s)) < 0) {
        *error = WithDetail("corrupt or truncated TIFF file", m);
        return false;
      }
      if (!GrowImageRows(image, int64_t(y) + 1, error)) return false;
      StoreSamples(image, line.data(), 0, y, image.width, planar ? s : -1, samplesPerPixel);
      if (!ImageRowsDone(int64_t(s) * image.height + y + 1, int64_t(passes) * image.height)) {
        *error = kImageIoStopped;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

struct TiffLayout {
  int samplesPerPixel = 1;
  bool planar = false;
  bool associated = false;  // premultiplied alpha
};

// The image's layout from the first directory; no pixels.
bool ReadTiffHeader(TIFF* tif, HostImage* image, TiffLayout* layout, std::string* error) {
  uint32_t w = 0, h = 0;
  uint16_t spp = 1, bps = 1, format = SAMPLEFORMAT_UINT, photometric = 0,
           planarConfig = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planarConfig);
  bool havePhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);

  int colour = 0;
  if (!havePhotometric) {
    *error = "TIFF file without a colour interpretation";
    return false;
  } else if (photometric == PHOTOMETRIC_MINISBLACK) {
    colour = 1;
  } else if (photometric == PHOTOMETRIC_RGB) {
    colour = 3;
  } else {
    *error = "unsupported TIFF colour interpretation " + std::to_string(photometric) +
             " (gray or RGB only)";
    return false;
  }
  if (!((bps == 8 || bps == 16) && format == SAMPLEFORMAT_UINT) &&
      !(bps == 32 && format == SAMPLEFORMAT_IEEEFP)) {
    *error = "unsupported TIFF samples (" + std::to_string(bps) + "-bit " +
             (format == SAMPLEFORMAT_IEEEFP ? "float" : format == SAMPLEFORMAT_UINT ? "unsigned" : "signed") +
             "; 8/16-bit unsigned or 32-bit float only)";
    return false;
  }
  if (spp < colour || spp > colour + 1) {
    *error = "unsupported TIFF channel count " + std::to_string(spp) +
             " (gray or RGB with at most one transparency channel)";
    return false;
  }
  image->width = int32_t(w > 0x7fffffffu ? 0 : w);
  image->height = int32_t(h > 0x7fffffffu ? 0 : h);
  image->colorPlanes = colour;
  image->hasAlpha = spp == colour + 1;
  image->depth = bps;
  layout->samplesPerPixel = spp;
  layout->planar = planarConfig == PLANARCONFIG_SEPARATE;
  layout->associated = image->hasAlpha && extraCount > 0 && extraTypes &&
                       extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  return CheckHostImageLayout(*image, error);
}

}  // namespace

bool ReadTiffLayout(const std::string& path, HostImage* image, std::string* error) {
  *image = HostImage{};
  TiffMessages m;
  int64_t fileBytes = 0;
  TIFF* tif = OpenTiffForReading(path, &m, &fileBytes, error);
  if (!tif) return false;
  TiffLayout layout;
  const bool ok = ReadTiffHeader(tif, image, &layout, error);
  TIFFClose(tif);
  if (!ok) *image = HostImage{};
  return ok;
}

bool ReadTiffFile(const std::string& path, HostImage* image, std::string* error) {
  *image = HostImage{};
  TiffMessages m;
  int64_t fileBytes = 0;
  TIFF* tif = OpenTiffForReading(path, &m, &fileBytes, error);
  if (!tif) return false;
  TiffLayout layout;
  bool ok = ReadTiffHeader(tif, image, &layout, error);
  // Memory for the rows the file can hold; more only as they decode.
  if (ok) ok = StartImageRows(*image, fileBytes * kExpectedRatio, error);
  if (ok) {
    uint32_t iccLength = 0;
    void* iccData = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccData && iccLength)
      image->iccProfile.assign(static_cast<uint8_t*>(iccData),
                               static_cast<uint8_t*>(iccData) + iccLength);
    ok = ReadTiffPixels(tif, *image, layout.samplesPerPixel, layout.planar, m, error);
  }
  if (ok && int64_t(image->pixels.size()) != ImageBytes(*image)) {
    *error = "corrupt TIFF file (rows missing)";
    ok = false;
  }
  TIFFClose(tif);
  if (!ok) {
    *image = HostImage{};
    return false;
  }
  if (layout.associated) Unpremultiply(*image);
  MapFileToHost16(*image);
  return true;
}

bool WriteTiffFile(const std::string& path, const HostImage& image, std::string* error) {
  TiffMessages m;
  TIFF* tif = OpenTiff(path, "w", &m);
  if (!tif) {
    *error = WithDetail("cannot create TIFF file", m);
    return false;
  }
  uint16_t spp = uint16_t(ImagePlanes(image));
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(image.depth));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
               uint16_t(image.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               uint16_t(image.colorPlanes == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  if (image.hasAlpha) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
  }
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
  TIFFSetField(tif, TIFFTAG_PREDICTOR,
               uint16_t(image.depth == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (!image.iccProfile.empty())
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(image.iccProfile.size()),
                 image.iccProfile.data());

  size_t rowBytes = size_t(RowBytes(image));
  std::vector<uint8_t> row(rowBytes);  // the encoder may change the row it is given
  bool ok = true;
  for (int32_t y = 0; y < image.height && ok; ++y) {
    const uint8_t* src = image.pixels.data() + size_t(y) * rowBytes;
    if (image.depth == 16) {
      uint16_t* out = reinterpret_cast<uint16_t*>(row.data());
      const size_t first = size_t(y) * (rowBytes / 2);
      for (size_t i = 0; i < rowBytes / 2; ++i) out[i] = FileValue16(image, first + i);
    } else {
      std::memcpy(row.data(), src, rowBytes);
    }
    ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    if (ok && !ImageRowsDone(int64_t(y) + 1, image.height)) {
      m.error = kImageIoStopped;
      ok = false;
    }
  }
  if (ok) ok = TIFFFlush(tif) != 0;
  TIFFClose(tif);
  if (!ok) *error = WithDetail("cannot write TIFF file", m);
  return ok;
}
