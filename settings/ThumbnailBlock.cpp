#include "settings/ThumbnailBlock.h"

#include <memory>
#include <new>

#include "imaging/Jpeg.h"
#include "imaging/MipBuild.h"
#include "imaging/TiledImage.h"

namespace {

constexpr int32_t kThumbnailSide = 128;
constexpr int kThumbnailQuality = 80;

int32_t LimitSide(int32_t v) {
  return v < 0 ? 0 : (v > kMaxThumbnailSide ? kMaxThumbnailSide : v);
}

struct ImageDeleter {
  void operator()(TiledImage* image) const { DestroyTiledImage(image); }
};
using ImagePtr = std::unique_ptr<TiledImage, ImageDeleter>;

// Puts a decoded image into the display thumbnail.
void Show(SettingsWork work, TiledImage* decoded, bool* thumbnailRead) {
  if (decoded->edgeMode != EdgeNoMips) BuildMipLevels(decoded);
  CopyImage(decoded, work.thumbnail);
  if (thumbnailRead) *thumbnailRead = true;
}

}  // namespace

bool HaveDisplayThumbnail(const SettingsWork& work) {
  if (!work.thumbnail) return false;
  const TiledImage& t = *work.thumbnail;
  return t.tiles && t.tileCount > 0 && t.width[0] > 0 && t.height[0] > 0;
}

void WriteThumbnailBlock(SettingsWork work, SettingsOut& out, bool wanted) {
  if (!wanted || !HaveDisplayThumbnail(work)) {
    out.Word(0);
    return;
  }
  ImagePtr image(CreateTiledImage(work.globals, kThumbnailSide, kThumbnailSide, Rgba8));
  if (!image) {
    out.Word(0);
    return;
  }
  image->edgeMode = EdgeNoMips;  // only level 0 is encoded
  CopyImage(work.thumbnail, image.get());
  const int32_t w = image->width[0], h = image->height[0];
  const size_t size = JpegBufferSize(w, h);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (!buffer) {
    out.Word(0);
    return;
  }
  JpegWriteRequest request;
  request.image = image.get();
  request.rect = {0, 0, h, w};
  request.quality = kThumbnailQuality;
  request.buffer = buffer.get();
  request.bufferSize = size;
  request.metadata = false;
  const size_t n = WriteJpeg(request);
  if (n == 0) {
    out.Word(0);
    return;
  }
  out.Word(1);
  out.Int(w < 16 ? 16 : w);
  out.Int(h < 16 ? 16 : h);
  out.Word(uint32_t(n));
  out.Bytes(buffer.get(), n);
}

int ReadThumbnailBlock(SettingsWork work, SettingsIn& in, int, bool* thumbnailRead) {
  uint32_t first;
  if (!in.Word(&first)) return kThumbnailEnded;
  if (first == 0) return kThumbnailOk;
  int32_t width, height;
  uint32_t n;
  if (!(in.Int(&width) && in.Int(&height) && in.Word(&n))) return kThumbnailEnded;
  width = LimitSide(width);
  height = LimitSide(height);
  if (first != 1 || !HaveDisplayThumbnail(work) || n > kMaxThumbnailJpegBytes)
    return in.Skip(n) ? kThumbnailOk : kThumbnailEnded;

  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[n ? n : 1]);
  if (!bytes) return in.Skip(n) ? kThumbnailNoImage : kThumbnailEnded;
  if (!in.Bytes(bytes.get(), n)) return kThumbnailEnded;
  ImagePtr image(width > 0 && height > 0 ? CreateTiledImage(work.globals, width, height, Rgba8)
                                         : nullptr);
  if (!image) return kThumbnailNoImage;
  if (ReadJpeg(image.get(), {0, 0, height, width}, bytes.get(), n) != 0) return kThumbnailBadJpeg;
  Show(work, image.get(), thumbnailRead);
  return kThumbnailOk;
}

int ReadOldThumbnailBlock(SettingsWork work, SettingsIn& in, bool* thumbnailRead) {
  uint32_t first;
  if (!in.Word(&first)) return kThumbnailEnded;
  if (first == 0) return kThumbnailOk;
  int32_t w, h;
  if (!(in.Int(&w) && in.Int(&h))) return kThumbnailEnded;
  // w rows of w pixels of three bytes follow; the block is skipped by that
  // size whenever it is not decoded, so a block wider than 128 (never
  // decoded) still leaves the fields after it readable. A negative side is
  // no size at all: it counts as 0 (otherwise the skip would be of about
  // 2^64 bytes and every field after the block would be lost).
  if (w < 0) w = 0;
  const uint64_t bytes = uint64_t(w) * uint64_t(w) * 3;
  if (w < 1 || w > kMaxThumbnailSide || !HaveDisplayThumbnail(work))
    return in.Skip(bytes) ? kThumbnailOk : kThumbnailEnded;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
  if (!pixels) return in.Skip(bytes) ? kThumbnailNoImage : kThumbnailEnded;
  if (!in.Bytes(pixels.get(), bytes)) return kThumbnailEnded;
  ImagePtr image(CreateTiledImage(work.globals, w, w, Rgba8));
  if (!image) return kThumbnailNoImage;
  const uint8_t* p = pixels.get();
  for (int32_t y = 0; y < w; ++y)
    for (int32_t x = 0; x < w; ++x, p += 3) WriteTexelRgba8(x, y, image.get(), 0, p[0], p[1], p[2], 255);
  Show(work, image.get(), thumbnailRead);
  return kThumbnailOk;
}
