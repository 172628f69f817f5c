// PNG files through libpng. libpng reports errors by longjmp, so everything
// that lives across the jump sits in a context record reached by pointer.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/ImageIo.h"
#include "app/ImageRows.h"
#include "app/RunFiles.h"

namespace {

// Deflate never expands more than 1032 times (258 bytes from 2 bits), so a
// PNG's compressed data hold at most this many times its length in
// pixel bytes (plus the stream's few bytes of slack).
constexpr double kDeflateMaxRatio = 1032;
constexpr double kDeflateSlack = 1024;

struct PngContext {
  FILE* file = nullptr;
  int64_t fileBytes = 0;
  bool layoutOnly = false;  // stop after the header
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string message;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> rowBuffer;
  int32_t readPasses = 1, readHeight = 0;  // of an interlaced image being read
};

void PngError(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  if (ctx && ctx->message.empty()) ctx->message = message ? message : "libpng error";
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// The rows of an interlaced image as libpng decodes them, pass by pass;
// stopping leaves through libpng's error jump.
void PngInterlacedRowRead(png_structp png, png_uint_32 row, int pass) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  if (!ctx || ctx->readHeight <= 0) return;
  const int64_t total = int64_t(ctx->readPasses) * ctx->readHeight;
  if (!ImageRowsDone(std::min<int64_t>(int64_t(pass) * ctx->readHeight + row, total), total))
    png_error(png, kImageIoStopped);
}

bool LittleEndianHost() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

// The part of reading that runs under the jump buffer; answers false after an
// error (the message is in ctx).
bool ReadPngBody(PngContext* ctx, HostImage* image, std::string* error) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_init_io(ctx->png, ctx->file);
  png_read_info(ctx->png, ctx->info);
  png_uint_32 w = 0, h = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(ctx->png, ctx->info, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  const int fileChannels = png_get_channels(ctx->png, ctx->info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(ctx->png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(ctx->png);
  if (png_get_valid(ctx->png, ctx->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(ctx->png);
  if (bitDepth == 16 && LittleEndianHost()) png_set_swap(ctx->png);
  const int passes = png_set_interlace_handling(ctx->png);
  png_read_update_info(ctx->png, ctx->info);

  int channels = png_get_channels(ctx->png, ctx->info);
  int depth = png_get_bit_depth(ctx->png, ctx->info);
  image->width = int32_t(w > 0x7fffffffu ? 0 : w);
  image->height = int32_t(h > 0x7fffffffu ? 0 : h);
  image->colorPlanes = channels >= 3 ? 3 : 1;
  image->hasAlpha = channels == 2 || channels == 4;
  image->depth = depth == 16 ? 16 : 8;
  if (depth != 8 && depth != 16) {
    *error = "unsupported PNG bit depth " + std::to_string(depth);
    return false;
  }
  if (!CheckHostImageLayout(*image, error)) return false;
  if (ctx->layoutOnly) return true;
  // Every pixel's bits are in the compressed stream, which the file must
  // hold: a header that declares more is refused before any memory is
  // taken for it.
  const double pixelBytes = double(w) * double(h) * fileChannels * bitDepth / 8;
  if (pixelBytes > kDeflateMaxRatio * double(ctx->fileBytes) + kDeflateSlack) {
    *error = "the file (" + std::to_string(ctx->fileBytes) + " bytes) is too short for the " +
             std::to_string(w) + " x " + std::to_string(h) + " image it declares";
    return false;
  }
  if (png_get_rowbytes(ctx->png, ctx->info) != size_t(RowBytes(*image))) {
    *error = "unexpected PNG row layout";
    return false;
  }

  png_charp iccName = nullptr;
  int iccCompression = 0;
  png_bytep iccData = nullptr;
  png_uint_32 iccLength = 0;
  if (png_get_iCCP(ctx->png, ctx->info, &iccName, &iccCompression, &iccData, &iccLength) &&
      iccData && iccLength > 0)
    image->iccProfile.assign(iccData, iccData + iccLength);

  const size_t rowBytes = size_t(RowBytes(*image));
  if (passes > 1) {
    // Interlaced rows come back in every pass: the whole image at once.
    if (!AllocateHostImage(*image, error)) return false;
    ctx->rows.resize(size_t(image->height));
    for (int32_t y = 0; y < image->height; ++y)
      ctx->rows[size_t(y)] = image->pixels.data() + size_t(y) * rowBytes;
    ctx->readPasses = passes;
    ctx->readHeight = image->height;
    png_set_read_status_fn(ctx->png, PngInterlacedRowRead);
    png_read_image(ctx->png, ctx->rows.data());
  } else {
    // Memory as the rows decode.
    if (!StartImageRows(*image, int64_t(kDeflateMaxRatio) * ctx->fileBytes, error)) return false;
    for (int32_t y = 0; y < image->height; ++y) {
      if (!GrowImageRows(*image, int64_t(y) + 1, error)) return false;
      png_read_row(ctx->png, image->pixels.data() + size_t(y) * rowBytes, nullptr);
      if (!ImageRowsDone(int64_t(y) + 1, image->height)) {
        *error = kImageIoStopped;
        return false;
      }
    }
  }
  png_read_end(ctx->png, nullptr);
  return true;
}

bool WritePngBody(PngContext* ctx, const HostImage& image) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_init_io(ctx->png, ctx->file);
  // A colour profile libpng finds fault with is left out rather than failing
  // the whole file.
  png_set_benign_errors(ctx->png, 1);
  int colorType = image.colorPlanes == 3
                      ? (image.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB)
                      : (image.hasAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY);
  png_set_IHDR(ctx->png, ctx->info, png_uint_32(image.width), png_uint_32(image.height),
               image.depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!image.iccProfile.empty())
    png_set_iCCP(ctx->png, ctx->info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                 image.iccProfile.data(), png_uint_32(image.iccProfile.size()));
  // zlib level 3: about three times faster than the default on photographs,
  // for files of much the same size.
  png_set_compression_level(ctx->png, 3);
  png_write_info(ctx->png, ctx->info);
  if (image.depth == 16 && LittleEndianHost()) png_set_swap(ctx->png);
  size_t rowBytes = size_t(RowBytes(image));
  size_t elements = rowBytes / 2;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* src = image.pixels.data() + size_t(y) * rowBytes;
    if (image.depth == 16) {
      uint16_t* out = reinterpret_cast<uint16_t*>(ctx->rowBuffer.data());
      for (size_t i = 0; i < elements; ++i) out[i] = FileValue16(image, size_t(y) * elements + i);
    } else {
      std::memcpy(ctx->rowBuffer.data(), src, rowBytes);
    }
    png_write_row(ctx->png, ctx->rowBuffer.data());
    if (!ImageRowsDone(int64_t(y) + 1, image.height)) {
      ctx->message = kImageIoStopped;
      return false;
    }
  }
  png_write_end(ctx->png, ctx->info);
  return true;
}

}  // namespace

namespace {

bool ReadPng(const std::string& path, HostImage* image, std::string* error, bool layoutOnly) {
  *image = HostImage{};
  error->clear();
  PngContext ctx;
  ctx.layoutOnly = layoutOnly;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return false;
  struct stat st;
  ctx.fileBytes = fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
  ctx.file = fdopen(fd, "rb");
  if (!ctx.file) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  ctx.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
  if (ctx.png) ctx.info = png_create_info_struct(ctx.png);
  bool ok = false;
  if (ctx.png && ctx.info) {
    ok = ReadPngBody(&ctx, image, error);
    if (!ok && error->empty() && ctx.message == kImageIoStopped) *error = kImageIoStopped;
    if (!ok && error->empty())
      *error = "corrupt or truncated PNG file (" +
               (ctx.message.empty() ? std::string("read error") : ctx.message) + ")";
  } else {
    *error = "out of memory";
  }
  png_destroy_read_struct(ctx.png ? &ctx.png : nullptr, ctx.info ? &ctx.info : nullptr, nullptr);
  std::fclose(ctx.file);
  if (!ok) *image = HostImage{};
  return ok;
}

}  // namespace

bool ReadPngLayout(const std::string& path, HostImage* image, std::string* error) {
  return ReadPng(path, image, error, true);
}

bool ReadPngFile(const std::string& path, HostImage* image, std::string* error) {
  const bool ok = ReadPng(path, image, error, false);
  if (ok) MapFileToHost16(*image);
  return ok;
}

bool WritePngFile(const std::string& path, const HostImage& image, std::string* error) {
  if (image.depth != 8 && image.depth != 16) {
    *error = "PNG holds 8- and 16-bit images only";
    return false;
  }
  PngContext ctx;
  ctx.rowBuffer.resize(size_t(RowBytes(image)));
  ctx.file = std::fopen(path.c_str(), "wb");
  if (!ctx.file) {
    *error = std::string("cannot create: ") + std::strerror(errno);
    return false;
  }
  ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
  if (ctx.png) ctx.info = png_create_info_struct(ctx.png);
  bool ok = ctx.png && ctx.info && WritePngBody(&ctx, image);
  png_destroy_write_struct(ctx.png ? &ctx.png : nullptr, ctx.info ? &ctx.info : nullptr);
  bool closeFailed = std::fclose(ctx.file) != 0;
  if (!ok) {
    *error = "cannot write PNG (" + (ctx.message.empty() ? std::string("out of memory") : ctx.message) + ")";
    return false;
  }
  if (closeFailed) {
    *error = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  return true;
}
