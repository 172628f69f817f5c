#include "app/ImageIo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/JpegIo.h"
#include "app/RunFiles.h"

namespace {

std::string LowerExtension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

}  // namespace

ImageFileFormat FormatFromExtension(const std::string& path) {
  std::string ext = LowerExtension(path);
  if (ext == "png") return ImageFileFormat::png;
  if (ext == "tif" || ext == "tiff") return ImageFileFormat::tiff;
  if (ext == "jpg" || ext == "jpeg") return ImageFileFormat::jpeg;
  return ImageFileFormat::unknown;
}

ImageFileFormat FormatFromSignature(const unsigned char* b, size_t n) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n >= 8 && std::memcmp(b, kPng, 8) == 0) return ImageFileFormat::png;
  if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                 (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
    return ImageFileFormat::tiff;
  if (n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return ImageFileFormat::jpeg;
  return ImageFileFormat::unknown;
}

bool FormatHoldsDepth(ImageFileFormat format, int32_t depth) {
  if (format == ImageFileFormat::png) return depth == 8 || depth == 16;
  if (format == ImageFileFormat::tiff) return depth == 8 || depth == 16 || depth == 32;
  if (format == ImageFileFormat::jpeg) return depth == 8;
  return false;
}

namespace {

// The format by the file's first bytes; false with a reason.
bool SniffFormat(const std::string& path, ImageFileFormat* format, std::string* error) {
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return false;
  unsigned char head[8] = {};
  ssize_t n = 0;
  do n = read(fd, head, sizeof head);
  while (n < 0 && errno == EINTR);
  const int readErrno = errno;
  close(fd);
  if (n < 0) {
    *error = std::string("cannot read: ") + std::strerror(readErrno);
    return false;
  }
  *format = FormatFromSignature(head, size_t(n));
  if (*format == ImageFileFormat::unknown) {
    *error = n == 0 ? "the file is empty" : "not a PNG, TIFF or JPEG file";
    return false;
  }
  return true;
}

}  // namespace

bool ReadImageFile(const std::string& path, HostImage* image, std::string* error) {
  ImageFileFormat format = ImageFileFormat::unknown;
  if (!SniffFormat(path, &format, error)) return false;
  if (format == ImageFileFormat::jpeg) return ReadJpegFile(path, image, error);
  return format == ImageFileFormat::png ? ReadPngFile(path, image, error)
                                        : ReadTiffFile(path, image, error);
}

bool ReadImageLayout(const std::string& path, HostImage* image, std::string* error) {
  ImageFileFormat format = ImageFileFormat::unknown;
  if (!SniffFormat(path, &format, error)) return false;
  // JPEG images are at most 16384 a side; their layout comes with a whole decode.
  if (format == ImageFileFormat::jpeg) return ReadJpegFile(path, image, error);
  return format == ImageFileFormat::png ? ReadPngLayout(path, image, error)
                                        : ReadTiffLayout(path, image, error);
}

bool WriteImageFile(const std::string& path, ImageFileFormat format, const HostImage& image,
                    std::string* error) {
  return WriteImageFile(path, format, image, ImageWriteOptions{}, error);
}

bool WriteImageFile(const std::string& path, ImageFileFormat format, const HostImage& image,
                    const ImageWriteOptions& options, std::string* error) {
  if (format == ImageFileFormat::jpeg) return WriteJpegFile(path, image, options.jpegQuality, error);
  if (!FormatHoldsDepth(format, image.depth)) {
    *error = format == ImageFileFormat::png ? "PNG cannot hold 32-bit float images; use .tif"
                                            : "unsupported output format";
    return false;
  }
  return format == ImageFileFormat::png ? WritePngFile(path, image, error)
                                        : WriteTiffFile(path, image, error);
}

// ---------------------------------------------------------------------------
// Rows done, while a file is read or written

namespace {

thread_local const ImageRowsHook* tRowsHook = nullptr;

// The hook of one read or write, for the time it runs.
struct WatchedImageIo {
  const ImageRowsHook* previous;
  explicit WatchedImageIo(const ImageRowsHook& hook) : previous(tRowsHook) {
    tRowsHook = hook ? &hook : nullptr;
  }
  ~WatchedImageIo() { tRowsHook = previous; }
};

}  // namespace

bool ImageRowsDone(int64_t done, int64_t total) { return !tRowsHook || (*tRowsHook)(done, total); }

bool ReadImageFileWatched(const std::string& path, HostImage* image, std::string* error,
                          const ImageRowsHook& rows) {
  WatchedImageIo watched(rows);
  return ReadImageFile(path, image, error);
}

bool WriteImageFileWatched(const std::string& path, ImageFileFormat format, const HostImage& image,
                           const ImageWriteOptions& options, std::string* error,
                           const ImageRowsHook& rows) {
  WatchedImageIo watched(rows);
  return WriteImageFile(path, format, image, options, error);
}

bool WriteImageFileWatched(const std::string& path, ImageFileFormat format, const HostImage& image,
                           std::string* error, const ImageRowsHook& rows) {
  return WriteImageFileWatched(path, format, image, ImageWriteOptions{}, error, rows);
}
