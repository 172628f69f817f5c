#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/Jpeg.h"
#include "imaging/JpegErrorTrap.h"
#include "imaging/JpegMetadata.h"
#include "imaging/JpegQuantTables.h"
#include "imaging/TiledImage.h"
#include "platform/PluginApi.h"

namespace {

// A destination that fills the caller's buffer and fails when it is full.
struct FixedDestination {
  jpeg_destination_mgr manager;
  uint8_t* buffer;
  size_t size;
  bool overflow;
};

void InitDestination(j_compress_ptr c) {
  FixedDestination* d = reinterpret_cast<FixedDestination*>(c->dest);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = d->size;
}

boolean EmptyDestination(j_compress_ptr c) {
  reinterpret_cast<FixedDestination*>(c->dest)->overflow = true;
  (*c->err->error_exit)(reinterpret_cast<j_common_ptr>(c));
  return FALSE;
}

void TermDestination(j_compress_ptr) {}

// Everything the compression touches after its setjmp lives here, so a jump
// back leaves nothing undefined.
struct WriteJob {
  jpeg_compress_struct cinfo;
  JpegErrorTrap trap;
  FixedDestination destination;
  const TiledImage* image;
  IRect rect;
  int32_t width, height, tableIndex;
  const std::vector<uint8_t>* comment;
  const std::vector<uint8_t>* exif;
  const std::vector<uint8_t>* iptc;
  size_t written;
};

void InstallTables(jpeg_compress_struct* c, int index) {
  unsigned int table[64];
  const uint16_t* lum = JpegLuminanceRow(index);
  for (int i = 0; i < 64; ++i) table[i] = lum[i];
  jpeg_add_quant_table(c, 0, table, 100, FALSE);
  const uint16_t* chroma = JpegChrominanceRow(index);
  for (int i = 0; i < 64; ++i) table[i] = chroma[i];
  jpeg_add_quant_table(c, 1, table, 100, FALSE);
}

uint8_t ToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return uint8_t(v * 255.0f);
}

// Answers false when the library gave up.
bool Compress(WriteJob* job) {
  jpeg_compress_struct* c = &job->cinfo;
  c->err = InstallJpegErrorTrap(&job->trap, false);
  if (setjmp(job->trap.jump)) {
    jpeg_destroy_compress(c);
    return false;
  }
  jpeg_create_compress(c);
  job->destination.manager.init_destination = InitDestination;
  job->destination.manager.empty_output_buffer = EmptyDestination;
  job->destination.manager.term_destination = TermDestination;
  c->dest = &job->destination.manager;

  c->image_width = JDIMENSION(job->width);
  c->image_height = JDIMENSION(job->height);
  c->input_components = 3;
  c->in_color_space = JCS_RGB;
  jpeg_set_defaults(c);
  InstallTables(c, job->tableIndex);
  const int luma = job->tableIndex <= 4 ? 2 : 1;
  c->comp_info[0].h_samp_factor = c->comp_info[0].v_samp_factor = luma;
  for (int i = 1; i < 3; ++i) c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;

  jpeg_start_compress(c, TRUE);
  jpeg_write_marker(c, JPEG_COM, job->comment->data(), unsigned(job->comment->size()));
  if (job->exif) jpeg_write_marker(c, JPEG_APP0 + 1, job->exif->data(), unsigned(job->exif->size()));
  if (job->iptc)
    jpeg_write_marker(c, JPEG_APP0 + 13, job->iptc->data(), unsigned(job->iptc->size()));

  JSAMPARRAY row = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE,
                                           JDIMENSION(job->width * 3), 1);
  for (int32_t y = 0; y < job->height; ++y) {
    JSAMPLE* out = row[0];
    for (int32_t x = 0; x < job->width; ++x) {
      float px[4];
      ReadPixel(job->rect.left + x, job->rect.top + y, job->image, 0, px);
      out[0] = ToByte(px[0]);
      out[1] = ToByte(px[1]);
      out[2] = ToByte(px[2]);
      out += 3;
    }
    jpeg_write_scanlines(c, row, 1);
  }
  jpeg_finish_compress(c);
  job->written = job->destination.size - job->destination.manager.free_in_buffer;
  jpeg_destroy_compress(c);
  return true;
}

}  // namespace

size_t WriteJpeg(JpegWriteRequest& request) {
  request.status = kJpegOk;
  const TiledImage* image = request.image;
  if (!image) {
    request.status = kJpegNoImage;
    return 0;
  }
  if (!image->tiles || image->tileCount <= 0) {
    request.status = kJpegNoPixels;
    return 0;
  }
  if (image->width[0] < 1 || image->height[0] < 1) {
    request.status = kJpegNoSize;
    return 0;
  }
  if (!request.buffer || request.bufferSize == 0) {
    request.status = kJpegNoBuffer;
    return 0;
  }
  int32_t quality = request.quality < 0 ? 0 : (request.quality > 99 ? 99 : request.quality);
  const int64_t w = int64_t(request.rect.right) - request.rect.left;
  const int64_t h = int64_t(request.rect.bottom) - request.rect.top;

  const std::vector<uint8_t> comment = BuildJpegComment();
  std::vector<uint8_t> exif, iptc;
  if (request.metadata) {
    exif = BuildExifBlock();
    iptc = BuildIptcBlock(TodayUtc());
  }

  WriteJob job;
  std::memset(&job, 0, sizeof job);
  job.destination.buffer = request.buffer;
  job.destination.size = request.bufferSize;
  job.image = image;
  job.rect = request.rect;
  job.width = w < 17 ? 16 : (w > JPEG_MAX_DIMENSION ? JPEG_MAX_DIMENSION : int32_t(w));
  job.height = h < 17 ? 16 : (h > JPEG_MAX_DIMENSION ? JPEG_MAX_DIMENSION : int32_t(h));
  job.tableIndex = quality / 10;
  job.comment = &comment;
  job.exif = request.metadata ? &exif : nullptr;
  job.iptc = request.metadata ? &iptc : nullptr;
  if (!Compress(&job)) {
    request.status = job.destination.overflow ? kJpegNoBuffer : kJpegLibraryError;
    return 0;
  }
  return job.written;
}

int32_t WriteJpegFile(const TiledImage* image, int fd) {
  int32_t result = writErr;
  if (fd < 0) return result;
  if (image && image->width[0] > 0 && image->height[0] > 0) {
    // Room for the pixels at six bytes each and for the headers and segments.
    const size_t size = JpegBufferSize(image->width[0], image->height[0]) + 4096;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    JpegWriteRequest request;
    request.image = image;
    request.rect = {0, 0, image->height[0], image->width[0]};
    request.quality = 50;
    request.buffer = buffer.get();
    request.bufferSize = buffer ? size : 0;
    request.metadata = true;
    const size_t n = WriteJpeg(request);
    if (n > 0) {
      size_t done = 0;
      while (done < n) {
        const ssize_t wr = pwrite(fd, buffer.get() + done, n - done, off_t(done));
        if (wr < 0 && errno == EINTR) continue;
        if (wr <= 0) break;
        done += size_t(wr);
      }
      if (done == n && ftruncate(fd, off_t(n)) == 0) result = 0;
    }
  }
  close(fd);
  return result;
}
