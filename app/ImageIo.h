// Reading and writing the image files the host program filters: PNG (8 and
// 16 bits) and TIFF (8 and 16 bits, 32-bit float), gray or RGB, with or
// without a transparency plane, and JPEG (8-bit gray or RGB).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/HostImage.h"
#include "app/JpegIo.h"

enum class ImageFileFormat { unknown, png, tiff, jpeg };

// By the name's extension: .png, .tif, .tiff, .jpg, .jpeg (any case).
ImageFileFormat FormatFromExtension(const std::string& path);
// By the file's first bytes.
ImageFileFormat FormatFromSignature(const unsigned char* bytes, size_t count);

// What a writer may be told besides the image.
struct ImageWriteOptions {
  int jpegQuality = kDefaultJpegQuality;  // 1..100
};

// Reads a PNG, TIFF or JPEG file (recognised by its content) into host values.
// On failure answers false with a reason that does not repeat the path.
// Only regular files are read (a FIFO or device is refused without waiting
// on it), and memory is taken for the pixels the file holds, not for what
// its header declares.
bool ReadImageFile(const std::string& path, HostImage* image, std::string* error);
// Reads only the header: size, planes, alpha and depth, no pixels.
bool ReadImageLayout(const std::string& path, HostImage* image, std::string* error);
// Writes an image in the given format to path (created or truncated). 32-bit
// float images need TIFF.
bool WriteImageFile(const std::string& path, ImageFileFormat format, const HostImage& image,
                    std::string* error);
bool WriteImageFile(const std::string& path, ImageFileFormat format, const HostImage& image,
                    const ImageWriteOptions& options, std::string* error);
// Whether the format can hold the image's depth (JPEG: 8 bits only).
bool FormatHoldsDepth(ImageFileFormat format, int32_t depth);

// The format-specific readers and writers behind them.
bool ReadPngFile(const std::string& path, HostImage* image, std::string* error);
bool ReadPngLayout(const std::string& path, HostImage* image, std::string* error);
bool WritePngFile(const std::string& path, const HostImage& image, std::string* error);
bool ReadTiffFile(const std::string& path, HostImage* image, std::string* error);
bool ReadTiffLayout(const std::string& path, HostImage* image, std::string* error);
bool WriteTiffFile(const std::string& path, const HostImage& image, std::string* error);

// ---------------------------------------------------------------------------
// Rows done, while a file is read or written

// Told the rows done of the total while a file is read or written; answers
// false to stop it: the read or write then fails with kImageIoStopped.
using ImageRowsHook = std::function<bool(int64_t done, int64_t total)>;
constexpr const char* kImageIoStopped = "interrupted";

// ReadImageFile and WriteImageFile with the hook told of their rows.
bool ReadImageFileWatched(const std::string& path, HostImage* image, std::string* error,
                          const ImageRowsHook& rows);
bool WriteImageFileWatched(const std::string& path, ImageFileFormat format, const HostImage& image,
                           const ImageWriteOptions& options, std::string* error,
                           const ImageRowsHook& rows);
bool WriteImageFileWatched(const std::string& path, ImageFileFormat format, const HostImage& image,
                           std::string* error, const ImageRowsHook& rows);
// Called by the format readers and writers after each row, strip or tile
// row they decoded or encoded: answers the hook of the read or write under
// way on this thread (true when there is none).
bool ImageRowsDone(int64_t done, int64_t total);
