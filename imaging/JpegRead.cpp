#include <csetjmp>
#include <cstring>

#include "imaging/Jpeg.h"
#include "imaging/JpegErrorTrap.h"
#include "imaging/TiledImage.h"

namespace {

// A source over a memory span; running out of data is an error.
struct MemorySource {
  jpeg_source_mgr manager;
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr d) {
  (*d->err->error_exit)(reinterpret_cast<j_common_ptr>(d));
  return FALSE;
}

void SkipInput(j_decompress_ptr d, long n) {
  if (n <= 0) return;
  jpeg_source_mgr* s = d->src;
  if (size_t(n) > s->bytes_in_buffer) (*d->err->error_exit)(reinterpret_cast<j_common_ptr>(d));
  s->next_input_byte += n;
  s->bytes_in_buffer -= size_t(n);
}

void TermSource(j_decompress_ptr) {}

// Decoded images larger than this are refused before the library allocates
// anything for them (a thumbnail is 128 x 128).
constexpr JDIMENSION kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

struct ReadJob {
  jpeg_decompress_struct cinfo;
  JpegErrorTrap trap;
  MemorySource source;
  TiledImage* image;
  IRect rect;
  const uint8_t* data;
  size_t size;
  int32_t result;
};

// One decoded row into the image at row ty.
void StoreRow(TiledImage* image, int32_t ty, int32_t left, int32_t columns, const JSAMPLE* in,
              int components) {
  const bool fourChannels = image->channels == 4;
  for (int32_t x = 0; x < columns; ++x, in += components) {
    const int32_t tx = left + x;
    uint8_t r, g, b;
    if (components == 3) {
      r = in[0];
      g = in[1];
      b = in[2];
    } else {
      r = g = b = in[0];
    }
    if (fourChannels) {
      if (image->format == Rgba8) {
        WriteTexelRgba8(tx, ty, image, 0, r, g, b, 255);
      } else {
        const float px[4] = {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
        WritePixel(tx, ty, image, 0, px);
      }
      continue;
    }
    const uint8_t v = components == 3 ? uint8_t((77 * r + 150 * g + 28 * b) / 256) : r;
    switch (image->format) {
      case Gray8:
        WriteTexel8(tx, ty, image, 0, v);
        break;
      case Gray16:
        WriteTexel16(tx, ty, image, 0, uint16_t((v * 32768 + 127) / 255));
        break;
      case GrayFloat:
        WriteTexelFloat(tx, ty, image, 0, v / 255.0f);
        break;
      default:
        break;
    }
  }
}

void Decompress(ReadJob* job) {
  jpeg_decompress_struct* d = &job->cinfo;
  d->err = InstallJpegErrorTrap(&job->trap, true);
  if (setjmp(job->trap.jump)) {
    jpeg_destroy_decompress(d);
    if (job->result == kJpegOk) job->result = kJpegLibraryError;
    return;
  }
  jpeg_create_decompress(d);
  job->source.manager.init_source = InitSource;
  job->source.manager.fill_input_buffer = FillInput;
  job->source.manager.skip_input_data = SkipInput;
  job->source.manager.resync_to_restart = jpeg_resync_to_restart;
  job->source.manager.term_source = TermSource;
  job->source.manager.next_input_byte = job->data;
  job->source.manager.bytes_in_buffer = job->size;
  d->src = &job->source.manager;

  if (jpeg_read_header(d, TRUE) != JPEG_HEADER_OK || d->image_width > kMaxSide ||
      d->image_height > kMaxSide ||
      uint64_t(d->image_width) * d->image_height > kMaxPixels ||
      (d->num_components != 1 && d->num_components != 3)) {
    job->result = kJpegBadData;
    jpeg_destroy_decompress(d);
    return;
  }
  d->out_color_space = d->num_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(d);
  const int components = d->output_components;
  JSAMPARRAY row = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                           d->output_width * JDIMENSION(components), 1);

  // Only the part that lands inside the rectangle and the image is stored;
  // decoding stops after its last row.
  TiledImage* image = job->image;
  const IRect& r = job->rect;
  int64_t right = r.right < image->width[0] ? r.right : image->width[0];
  int64_t bottom = r.bottom < image->height[0] ? r.bottom : image->height[0];
  const int64_t first = r.left > 0 ? r.left : 0;
  const int32_t skip = int32_t(first - r.left);  // decoded columns left of the image
  int64_t columns = right - first;
  if (columns > int64_t(d->output_width) - skip) columns = int64_t(d->output_width) - skip;
  const int64_t rows = bottom - r.top;
  while (d->output_scanline < d->output_height && int64_t(d->output_scanline) < rows) {
    const int32_t y = int32_t(d->output_scanline);
    jpeg_read_scanlines(d, row, 1);
    const int64_t ty = int64_t(r.top) + y;
    if (ty < 0 || columns <= 0) continue;
    StoreRow(image, int32_t(ty), int32_t(first), int32_t(columns), row[0] + skip * components,
             components);
  }
  if (d->output_scanline < d->output_height)
    jpeg_abort_decompress(d);
  else
    jpeg_finish_decompress(d);
  jpeg_destroy_decompress(d);
}

}  // namespace

int32_t ReadJpeg(TiledImage* image, const IRect& rect, const void* data, size_t size) {
  if (!image) return kJpegNoImage;
  if (!image->tiles || image->tileCount <= 0) return kJpegNoPixels;
  if (image->width[0] < 1 || image->height[0] < 1) return kJpegNoSize;
  if (!data || size < 4) return kJpegBadData;
  ReadJob job;
  std::memset(&job, 0, sizeof job);
  job.image = image;
  job.rect = rect;
  job.data = static_cast<const uint8_t*>(data);
  job.size = size;
  job.result = kJpegOk;
  Decompress(&job);
  return job.result;
}
