// JPEG reading and writing. libjpeg reports errors through error_exit, which
// here jumps back to the caller; everything that lives across the jump sits in
// a context record reached by pointer.
#include "app/JpegIo.h"

// clang-format off
#include <cstdio>
#include <sys/stat.h>
#include <jpeglib.h>
// clang-format on

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "app/ImageIo.h"
#include "app/ImageRows.h"

namespace {

// ---------------------------------------------------------------------------
// Markers

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
// An APP1 segment holds at most 65533 bytes after its length.
constexpr size_t kMaxExifBytes = 65533 - sizeof kExifSignature;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}
void JpegSilence(j_common_ptr, int) {}

// ---------------------------------------------------------------------------
// Exif: the orientation entry of IFD0. The block is outside input, so every
// offset is checked against its size.

struct ExifReader {
  const uint8_t* data;
  size_t size;
  bool little;
  bool U16(size_t at, uint16_t* v) const {
    if (at + 2 > size) return false;
    *v = little ? uint16_t(data[at] | data[at + 1] << 8) : uint16_t(data[at] << 8 | data[at + 1]);
    return true;
  }
  bool U32(size_t at, uint32_t* v) const {
    if (at + 4 > size) return false;
    const uint8_t* p = data + at;
    *v = little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return true;
  }
};

// The offset of the orientation value (a SHORT) in the block, or 0.
size_t OrientationOffset(const std::vector<uint8_t>& exif, bool* little) {
  if (exif.size() < 8) return 0;
  if (exif[0] == 'I' && exif[1] == 'I') *little = true;
  else if (exif[0] == 'M' && exif[1] == 'M') *little = false;
  else return 0;
  ExifReader r{exif.data(), exif.size(), *little};
  uint16_t magic = 0, count = 0;
  uint32_t ifd = 0;
  if (!r.U16(2, &magic) || magic != 42 || !r.U32(4, &ifd) || !r.U16(ifd, &count)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
    uint16_t tag = 0, type = 0;
    uint32_t n = 0;
    if (!r.U16(entry, &tag) || !r.U16(entry + 2, &type) || !r.U32(entry + 4, &n)) return 0;
    if (tag == kOrientationTag) return type == kShortType && n == 1 && entry + 10 <= exif.size() ? entry + 8 : 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Reading

// What a JPEG file of n bytes can plausibly decode to: a flat picture packs a 64-pixel block
// into about 2 bits, so 250 bytes of pixels a byte is generous.
constexpr int64_t kJpegMaxRatio = 250;
constexpr long kJpegLibraryMemory = 1L << 30;

struct ReadContext {
  FILE* file = nullptr;
  int64_t fileBytes = 0;
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  bool created = false;
};

bool ReadBody(ReadContext* ctx, HostImage* image, std::string* error) {
  jpeg_decompress_struct& c = ctx->cinfo;
  if (setjmp(ctx->err.jump)) {
    *error = std::string("corrupt or truncated JPEG file (") + ctx->err.message + ")";
    return false;
  }
  jpeg_create_decompress(&c);
  ctx->created = true;
  // Progressive files keep every coefficient in libjpeg's own memory before the first row comes
  // out; beyond this the library stops with an error instead of asking for more.
  c.mem->max_memory_to_use = kJpegLibraryMemory;
  jpeg_stdio_src(&c, ctx->file);
  jpeg_save_markers(&c, kExifMarker, 0xffff);
  jpeg_save_markers(&c, JPEG_APP0 + 2, 0xffff);  // the ICC_PROFILE chunks
  jpeg_read_header(&c, TRUE);
  if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK) {
    *error = "CMYK JPEG files are not supported";
    return false;
  }
  c.out_color_space = c.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&c);
  image->width = int32_t(c.output_width);
  image->height = int32_t(c.output_height);
  image->colorPlanes = c.output_components == 1 ? 1 : 3;
  image->hasAlpha = false;
  image->depth = 8;
  if (c.output_components != image->colorPlanes) {
    *error = "unexpected JPEG colour layout";
    return false;
  }
  // Memory as the rows decode: a small damaged file may declare 65500 x 65500.
  if (!StartImageRows(*image, kJpegMaxRatio * ctx->fileBytes, error)) return false;
  const size_t rowBytes = size_t(RowBytes(*image));
  while (c.output_scanline < c.output_height) {
    if (!GrowImageRows(*image, int64_t(c.output_scanline) + 1, error)) return false;
    JSAMPROW row = image->pixels.data() + size_t(c.output_scanline) * rowBytes;
    jpeg_read_scanlines(&c, &row, 1);
    if (!ImageRowsDone(int64_t(c.output_scanline), image->height)) {
      *error = kImageIoStopped;
      return false;
    }
  }

  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&c, &icc, &iccLength) && icc) {
    image->iccProfile.assign(icc, icc + iccLength);
    std::free(icc);
  }
  for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
    if (m->marker == kExifMarker && m->data_length > sizeof kExifSignature &&
        std::memcmp(m->data, kExifSignature, sizeof kExifSignature) == 0) {
      image->exif.assign(m->data + sizeof kExifSignature, m->data + m->data_length);
      break;
    }
  }
  jpeg_finish_decompress(&c);
  return true;
}

// ---------------------------------------------------------------------------
// Writing

struct WriteContext {
  FILE* file = nullptr;
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  bool created = false;
  // Buffers live here, not on the stack of the code a jump leaves.
  std::vector<uint8_t> segment, row;
};

bool WriteBody(WriteContext* ctx, const HostImage& image, int quality, std::string* error) {
  jpeg_compress_struct& c = ctx->cinfo;
  if (setjmp(ctx->err.jump)) {
    *error = std::string("cannot write JPEG (") + ctx->err.message + ")";
    return false;
  }
  jpeg_create_compress(&c);
  ctx->created = true;
  jpeg_stdio_dest(&c, ctx->file);
  c.image_width = JDIMENSION(image.width);
  c.image_height = JDIMENSION(image.height);
  c.input_components = image.colorPlanes;
  c.in_color_space = image.colorPlanes == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.optimize_coding = TRUE;
  if (image.colorPlanes == 3) {
    // Luma at full resolution always; chroma too at high qualities.
    const int factor = quality >= kFullChromaQuality ? 1 : 2;
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = factor;
    c.comp_info[1].h_samp_factor = c.comp_info[1].v_samp_factor = 1;
    c.comp_info[2].h_samp_factor = c.comp_info[2].v_samp_factor = 1;
  }
  // The Exif block says where the pixels are: a file with one describes itself
  // with JFIF's marker left out, as cameras write it.
  const bool exif = !image.exif.empty() && image.exif.size() <= kMaxExifBytes;
  if (exif) c.write_JFIF_header = FALSE;
  jpeg_start_compress(&c, TRUE);
  if (exif) {
    std::vector<uint8_t>& segment = ctx->segment;
    segment.assign(kExifSignature, kExifSignature + sizeof kExifSignature);
    segment.insert(segment.end(), image.exif.begin(), image.exif.end());
    jpeg_write_marker(&c, kExifMarker, segment.data(), unsigned(segment.size()));
  }
  if (!image.iccProfile.empty())
    jpeg_write_icc_profile(&c, image.iccProfile.data(), unsigned(image.iccProfile.size()));
  const size_t rowBytes = size_t(RowBytes(image));
  std::vector<uint8_t>& row = ctx->row;  // libjpeg takes its rows as non-const
  row.resize(rowBytes);
  while (c.next_scanline < c.image_height) {
    std::memcpy(row.data(), image.pixels.data() + size_t(c.next_scanline) * rowBytes, rowBytes);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

}  // namespace

int ExifOrientation(const std::vector<uint8_t>& exif) {
  bool little = false;
  const size_t at = OrientationOffset(exif, &little);
  if (!at) return 0;
  uint16_t v = 0;
  ExifReader{exif.data(), exif.size(), little}.U16(at, &v);
  return v >= 1 && v <= 8 ? v : 0;
}

bool SetExifOrientation(std::vector<uint8_t>* exif, int orientation) {
  bool little = false;
  const size_t at = OrientationOffset(*exif, &little);
  if (!at) return false;
  (*exif)[at] = uint8_t(little ? orientation : 0);
  (*exif)[at + 1] = uint8_t(little ? 0 : orientation);
  return true;
}

void ApplyOrientation(HostImage* image, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const int32_t w = image->width, h = image->height;
  const bool swap = orientation >= 5;  // the quarter turns and the two diagonal mirrors
  HostImage out = *image;
  out.width = swap ? h : w;
  out.height = swap ? w : h;
  const size_t pixel = size_t(PixelBytes(*image));
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      int32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                   // mirrored left to right
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;   // half a turn
        case 4: sy = h - 1 - y; break;                   // mirrored top to bottom
        case 5: sx = y; sy = x; break;                   // mirrored along the main diagonal
        case 6: sx = y; sy = h - 1 - x; break;           // a quarter turn clockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;   // mirrored along the other diagonal
        case 8: sx = w - 1 - y; sy = x; break;           // a quarter turn counter-clockwise
      }
      std::memcpy(out.pixels.data() + (size_t(y) * size_t(out.width) + size_t(x)) * pixel,
                  image->pixels.data() + (size_t(sy) * size_t(w) + size_t(sx)) * pixel, pixel);
    }
  *image = std::move(out);
}

bool ReadJpegFile(const std::string& path, HostImage* image, std::string* error) {
  ReadContext ctx;
  ctx.file = std::fopen(path.c_str(), "rb");
  if (!ctx.file) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  *image = HostImage{};
  struct stat st {};
  if (fstat(fileno(ctx.file), &st) == 0) ctx.fileBytes = int64_t(st.st_size);
  ctx.cinfo.err = jpeg_std_error(&ctx.err.pub);
  ctx.err.pub.error_exit = JpegErrorExit;
  ctx.err.pub.emit_message = JpegSilence;
  const bool ok = ReadBody(&ctx, image, error);
  if (ctx.created) jpeg_destroy_decompress(&ctx.cinfo);
  std::fclose(ctx.file);
  if (!ok) {
    *image = HostImage{};
    return false;
  }
  // Upright pixels, and a tag that says so.
  const int orientation = ExifOrientation(image->exif);
  if (orientation > 1) {
    ApplyOrientation(image, orientation);
    SetExifOrientation(&image->exif, 1);
  }
  return true;
}

bool WriteJpegFile(const std::string& path, const HostImage& image, int quality, std::string* error) {
  if (image.depth != 8 || image.hasAlpha || (image.colorPlanes != 1 && image.colorPlanes != 3)) {
    *error = "JPEG holds 8-bit gray or RGB images without transparency; use .png or .tif";
    return false;
  }
  if (quality < 1 || quality > 100) {
    *error = "JPEG quality must be 1 to 100";
    return false;
  }
  WriteContext ctx;
  ctx.file = std::fopen(path.c_str(), "wb");
  if (!ctx.file) {
    *error = std::string("cannot create: ") + std::strerror(errno);
    return false;
  }
  ctx.cinfo.err = jpeg_std_error(&ctx.err.pub);
  ctx.err.pub.error_exit = JpegErrorExit;
  ctx.err.pub.emit_message = JpegSilence;
  bool ok = WriteBody(&ctx, image, quality, error);
  if (ctx.created) jpeg_destroy_compress(&ctx.cinfo);
  const bool closeFailed = std::fclose(ctx.file) != 0;
  if (ok && closeFailed) {
    *error = std::string("cannot write: ") + std::strerror(errno);
    ok = false;
  }
  return ok;
}
