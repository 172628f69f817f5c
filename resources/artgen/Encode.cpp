// Encoding the drawn pictures: PNG through libpng, JPEG through libjpeg, both into memory.
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "Art.h"

namespace art {

// ---- PNG: always 8-bit RGBA, so every reader gets the same four channels ----

namespace {

// libpng calls this for each run of encoded bytes; the I/O pointer is the vector that EncodePng
// registers with png_set_write_fn.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Bytes go straight into the vector, so there is nothing to flush. A null flush callback would
// make libpng fall back to its own, which takes the I/O pointer for a FILE.
void FlushPng(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const QImage& image) {
  // PNG stores straight alpha, while NewImage's pictures are premultiplied.
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);  // straight (not premultiplied) alpha
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 at first; a later libpng error jumps back here with a nonzero value, so both
  // failures share this cleanup and give an empty result.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, AppendPngBytes, FlushPng);
  png_set_IHDR(png, info, png_uint_32(rgba.width()), png_uint_32(rgba.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < rgba.height(); ++y) png_write_row(png, rgba.constScanLine(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- JPEG: 4:4:4, so that small pictures (dots, headers) keep their colour edges ----

namespace {

// manager must stay the first member: libjpeg only knows its address, and the callbacks cast that
// back to the whole struct.
struct MemoryDestination {
  jpeg_destination_mgr manager;
  std::vector<uint8_t>* out;
  std::vector<uint8_t> block;
};

void InitDestination(j_compress_ptr c) {
  auto* d = reinterpret_cast<MemoryDestination*>(c->dest);
  d->block.resize(16384);
  d->manager.next_output_byte = d->block.data();
  d->manager.free_in_buffer = d->block.size();
}

// libjpeg calls this when the block is full and expects all of it to be taken, whatever
// free_in_buffer says.
boolean EmptyBuffer(j_compress_ptr c) {
  auto* d = reinterpret_cast<MemoryDestination*>(c->dest);
  d->out->insert(d->out->end(), d->block.begin(), d->block.end());
  d->manager.next_output_byte = d->block.data();
  d->manager.free_in_buffer = d->block.size();
  return TRUE;
}

// jpeg_finish_compress ends here with a partly filled block. For 20000 bytes, EmptyBuffer has
// taken 16384, free_in_buffer is 12768, and the last 3616 are appended.
void TermDestination(j_compress_ptr c) {
  auto* d = reinterpret_cast<MemoryDestination*>(c->dest);
  size_t used = d->block.size() - d->manager.free_in_buffer;
  d->out->insert(d->out->end(), d->block.begin(), d->block.begin() + long(used));
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const QImage& image, int quality) {
  // Pictures are drawn on an opaque background; flatten whatever alpha is left onto it.
  QImage flat(image.size(), QImage::Format_RGB888);
  flat.fill(kDialogGrey);
  {
    QPainter p(&flat);
    p.drawImage(0, 0, image);
  }
  std::vector<uint8_t> out;
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  MemoryDestination dest;
  dest.out = &out;
  dest.manager.init_destination = InitDestination;
  dest.manager.empty_output_buffer = EmptyBuffer;
  dest.manager.term_destination = TermDestination;
  c.dest = &dest.manager;
  c.image_width = JDIMENSION(flat.width());
  c.image_height = JDIMENSION(flat.height());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Reads in_color_space and resets quality and sampling, so it must stand between those settings.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  c.optimize_coding = TRUE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Rows are passed singly because QImage pads them to 4 bytes: 90 pixels take 270 bytes but
    // occupy 272.
    JSAMPROW row = const_cast<JSAMPROW>(flat.constScanLine(int(c.next_scanline)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return out;
}

}  // namespace art
