// PNG files through libpng. libpng reports errors by longjmp, so everything
// that lives across the jump sits in a context record reached by pointer.
#include <png.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/ImageIo.h"
#include "app/ImageRows.h"
#include "app/ParallelStrips.h"
#include "app/RunFiles.h"

// The most memory one chunk of a PNG file may take while it is read: far above any colour
// profile or text a picture carries.
constexpr png_alloc_size_t kPngChunkMaxBytes = 32u << 20;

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

// ---------------------------------------------------------------------------
// Writing: the header through libpng, the image data deflated in strips on
// every core into one zlib stream, written as IDAT chunks of our own.

// zlib level 3 for the image data: about three times faster than the
// default on photographs, for files of much the same size.
constexpr int kPngDeflateLevel = 3;
// Filtered bytes per strip: large enough that the 32 KiB dictionary each
// strip filters again costs little, small enough to spread a 12 MP image
// over every core several times.
constexpr size_t kPngStripBytes = size_t(512) << 10;

enum PngFilter : uint8_t { kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth };

inline int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The row's bytes as the file holds them: 16-bit values big-endian.
void FileRow(const HostImage& image, int32_t y, uint8_t* out) {
  const size_t rowBytes = size_t(RowBytes(image));
  if (image.depth != 16) {
    std::memcpy(out, image.pixels.data() + size_t(y) * rowBytes, rowBytes);
    return;
  }
  const size_t elements = rowBytes / 2, first = size_t(y) * elements;
  for (size_t i = 0; i < elements; ++i) {
    const uint16_t v = FileValue16(image, first + i);
    out[2 * i] = uint8_t(v >> 8);
    out[2 * i + 1] = uint8_t(v);
  }
}

inline uint32_t SignedMagnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// The sums of the filtered bytes' magnitudes (read as signed) for Sub, Up,
// Average and Paeth over bytes [from, n) of a row; the left neighbours of
// the first bpp bytes are zeros. Branch-free so that it vectorises.
void AddFilterCosts(const uint8_t* row, const uint8_t* prev, size_t from, size_t n, size_t bpp,
                    uint64_t costs[5]) {
  uint32_t none = 0, sub = 0, up = 0, avg = 0, paeth = 0;
  auto add = [&](int x, int a, int b, int c) {
    none += SignedMagnitude(uint8_t(x));
    sub += SignedMagnitude(uint8_t(x - a));
    up += SignedMagnitude(uint8_t(x - b));
    avg += SignedMagnitude(uint8_t(x - ((a + b) >> 1)));
    paeth += SignedMagnitude(uint8_t(x - PaethPredictor(a, b, c)));
  };
  size_t i = from;
  for (; i < n && i < bpp; ++i) add(row[i], 0, prev[i], 0);
  for (; i < n; ++i) add(row[i], row[i - bpp], prev[i], prev[i - bpp]);
  costs[kFilterNone] += none;
  costs[kFilterSub] += sub;
  costs[kFilterUp] += up;
  costs[kFilterAverage] += avg;
  costs[kFilterPaeth] += paeth;
}

// Filters one row (its file bytes; prev the row above, zeros for the first)
// into out: the filter type byte and the filtered bytes. The filter is
// libpng's choice for such rows: of the five, the one whose bytes, read as
// signed, have the least sum of magnitudes (the first on ties).
void FilterRow(const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
  uint64_t costs[5] = {};
  // In slices, so that the 32-bit sums cannot overflow.
  constexpr size_t kSlice = size_t(1) << 22;
  for (size_t from = 0; from < n; from += kSlice)
    AddFilterCosts(row, prev, from, std::min(n, from + kSlice), bpp, costs);
  int best = kFilterNone;
  for (int f = kFilterSub; f <= kFilterPaeth; ++f)
    if (costs[f] < costs[best]) best = f;
  out[0] = uint8_t(best);
  uint8_t* o = out + 1;
  const size_t head = std::min(bpp, n);
  switch (best) {
    case kFilterNone:
      std::memcpy(o, row, n);
      break;
    case kFilterSub:
      for (size_t i = 0; i < head; ++i) o[i] = row[i];
      for (size_t i = bpp; i < n; ++i) o[i] = uint8_t(row[i] - row[i - bpp]);
      break;
    case kFilterUp:
      for (size_t i = 0; i < n; ++i) o[i] = uint8_t(row[i] - prev[i]);
      break;
    case kFilterAverage:
      for (size_t i = 0; i < head; ++i) o[i] = uint8_t(row[i] - (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i) o[i] = uint8_t(row[i] - ((row[i - bpp] + prev[i]) >> 1));
      break;
    default:
      for (size_t i = 0; i < head; ++i) o[i] = uint8_t(row[i] - PaethPredictor(0, prev[i], 0));
      for (size_t i = bpp; i < n; ++i)
        o[i] = uint8_t(row[i] - PaethPredictor(row[i - bpp], prev[i], prev[i - bpp]));
      break;
  }
}

// The image data of rows [first, last) filtered, appended to *out.
void FilteredRows(const HostImage& image, int32_t first, int32_t last, std::vector<uint8_t>* out) {
  const size_t rowBytes = size_t(RowBytes(image));
  const size_t bpp = size_t(PixelBytes(image));
  std::vector<uint8_t> prev(rowBytes, 0), row(rowBytes);
  if (first > 0) FileRow(image, first - 1, prev.data());
  size_t at = out->size();
  out->resize(at + size_t(last - first) * (rowBytes + 1));
  for (int32_t y = first; y < last; ++y, at += rowBytes + 1) {
    FileRow(image, y, row.data());
    FilterRow(row.data(), prev.data(), rowBytes, bpp, out->data() + at);
    std::swap(row, prev);
  }
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// One chunk: length, type, data, and the CRC of type and data.
bool WriteChunk(FILE* file, const char type[4], const uint8_t* data, size_t length,
                std::string* error) {
  if (length > 0x7fffffffu) {
    *error = "chunk too large";
    return false;
  }
  uint8_t head[8], tail[4];
  Put32(head, uint32_t(length));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (length > 0) crc = crc32(crc, data, uInt(length));
  Put32(tail, uint32_t(crc));
  if (std::fwrite(head, 1, 8, file) != 8 || (length > 0 && std::fwrite(data, 1, length, file) != length) ||
      std::fwrite(tail, 1, 4, file) != 4) {
    *error = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The signature, the header and the colour profile, through libpng (which
// checks the profile and compresses it); false after a libpng error.
bool WritePngHeader(PngContext* ctx, const HostImage& image) {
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
  png_write_info(ctx->png, ctx->info);
  return true;
}

// The image data: strips of rows filtered and deflated on the worker
// threads, joined into one zlib stream in IDAT chunks (one per strip), then
// the closing IEND chunk.
bool WritePngData(FILE* file, const HostImage& image, std::string* error) {
  const size_t filteredRow = size_t(RowBytes(image)) + 1;
  const int32_t stripRows =
      int32_t(std::clamp<size_t>(kPngStripBytes / filteredRow, 1, size_t(image.height)));
  const size_t strips = (size_t(image.height) + size_t(stripRows) - 1) / size_t(stripRows);
  // Rows before a strip that fill its dictionary.
  const int32_t dictionaryRows =
      int32_t(std::min<size_t>((kDeflateWindowBytes + filteredRow - 1) / filteredRow,
                               size_t(image.height)));
  std::vector<uint32_t> adlers(strips);  // of each strip's filtered bytes

  auto make = [&](size_t k, std::vector<uint8_t>* out, std::string* why) {
    const int32_t first = int32_t(k) * stripRows;
    const int32_t last = std::min(image.height, first + stripRows);
    const int32_t from = std::max(0, first - dictionaryRows);
    std::vector<uint8_t> raw;
    FilteredRows(image, from, last, &raw);
    const size_t dictionaryBytes = size_t(first - from) * filteredRow;
    const uint8_t* own = raw.data() + dictionaryBytes;
    const size_t ownBytes = raw.size() - dictionaryBytes;
    adlers[k] = uint32_t(adler32(adler32(0, nullptr, 0), own, uInt(ownBytes)));
    if (k == 0) {
      out->resize(2);
      ZlibStreamHeader(kPngDeflateLevel, out->data());
    }
    return DeflatePiece(own, ownBytes, raw.data(), dictionaryBytes, k + 1 == strips,
                        kPngDeflateLevel, out, why);
  };
  uLong adler = adler32(0, nullptr, 0);
  auto take = [&](size_t k, std::vector<uint8_t>& bytes, std::string* why) {
    const int32_t first = int32_t(k) * stripRows;
    const int32_t last = std::min(image.height, first + stripRows);
    adler = adler32_combine(adler, adlers[k], z_off_t(size_t(last - first) * filteredRow));
    if (k + 1 == strips) {
      bytes.resize(bytes.size() + 4);
      Put32(bytes.data() + bytes.size() - 4, uint32_t(adler));
    }
    if (!WriteChunk(file, "IDAT", bytes.data(), bytes.size(), why)) return false;
    if (!ImageRowsDone(last, image.height)) {
      *why = kImageIoStopped;
      return false;
    }
    return true;
  };
  if (!RunStripsInOrder(strips, make, take, error)) return false;
  return WriteChunk(file, "IEND", nullptr, 0, error);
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
  if (ctx.png) {
    // libpng takes a chunk's memory (and that of a decompressed text or profile chunk) as its
    // length field says, before it reads: a damaged 47-byte file could ask for gigabytes.
    png_set_chunk_malloc_max(ctx.png, kPngChunkMaxBytes);
    // That limit is only a warning on reading, and the text chunks are read whole: they are
    // skipped unread instead (no text of a file is kept).
    static const png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf";
    png_set_keep_unknown_chunks(ctx.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                int(sizeof kSkippedChunks / 5));
    ctx.info = png_create_info_struct(ctx.png);
  }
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
  if (image.width <= 0 || image.height <= 0 || int64_t(image.pixels.size()) < ImageBytes(image)) {
    *error = "no image to write";
    return false;
  }
  PngContext ctx;
  ctx.file = std::fopen(path.c_str(), "wb");
  if (!ctx.file) {
    *error = std::string("cannot create: ") + std::strerror(errno);
    return false;
  }
  ctx.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
  if (ctx.png) ctx.info = png_create_info_struct(ctx.png);
  const bool headerOk = ctx.png && ctx.info && WritePngHeader(&ctx, image);
  png_destroy_write_struct(ctx.png ? &ctx.png : nullptr, ctx.info ? &ctx.info : nullptr);
  std::string why;
  const bool dataOk = headerOk && WritePngData(ctx.file, image, &why);
  bool closeFailed = std::fclose(ctx.file) != 0;
  if (!headerOk) {
    *error = "cannot write PNG (" + (ctx.message.empty() ? std::string("out of memory") : ctx.message) + ")";
    return false;
  }
  if (!dataOk) {
    *error = "cannot write PNG (" + why + ")";
    return false;
  }
  if (closeFailed) {
    *error = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  return true;
}
