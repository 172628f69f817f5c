// JPEG coding of thumbnails and web images with libjpeg, to and from memory.
// Library errors come back as results; nothing ends the process and nothing
// is printed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/IRect.h"
#include "imaging/TiledImage.h"

// What one call of WriteJpeg receives.
struct JpegWriteRequest {
  const TiledImage* image = nullptr;  // read through ReadPixel at level 0
  IRect rect = {0, 0, 0, 0};          // the area to write; sides below 17 become 16
  int32_t quality = 80;               // clamped to 0..99; the table row is quality / 10
  uint8_t* buffer = nullptr;          // destination
  size_t bufferSize = 0;
  bool metadata = false;  // add the Exif and IPTC segments (the comment is always written)
  int32_t status = 0;     // out: a JpegStatus
};

enum JpegStatus : int32_t {
  kJpegOk = 0,
  kJpegNoImage = 1,       // no image given
  kJpegNoPixels = 2,      // the image has no tiles
  kJpegNoSize = 3,        // the image has no size
  kJpegNoBuffer = 4,      // no destination, or the data did not fit into it
  kJpegLibraryError = 5,  // the library refused (corrupt data, unsupported layout, memory)
  kJpegBadData = 6,       // no data, or a layout the reader does not take
};

// Compresses the rectangle; answers the bytes written (0 with request.status
// set on failure).
size_t WriteJpeg(JpegWriteRequest& request);

// Decodes JPEG data from memory into an existing image: the JPEG's first
// pixel lands at (rect.left, rect.top); pixels beyond the rectangle or the
// image's last column or row are skipped. Gray8 and Rgba8 targets get the
// bytes as they are (3 components into 1 channel as (77 R + 150 G + 28 B) /
// 256), other formats the same values scaled to their range. 0 on success,
// else a JpegStatus; corrupt or truncated data is an error.
int32_t ReadJpeg(TiledImage* image, const IRect& rect, const void* data, size_t size);

// The whole image at quality 50 with the Exif and IPTC segments, written to
// the open file from its start; the file is cut at its end and closed.
// 0, or writErr when encoding or writing fails.
int32_t WriteJpegFile(const TiledImage* image, int fd);

// The destination size the settings files give the encoder for a thumbnail:
// max(width, 16) x max(height, 16) x 6.
inline size_t JpegBufferSize(int32_t width, int32_t height) {
  const int64_t w = width < 16 ? 16 : width, h = height < 16 ? 16 : height;
  return size_t(w * h * 6);
}
