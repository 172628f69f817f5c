// Reading and writing the image files the host program filters: PNG (8 and
// 16 bits) and TIFF (8 and 16 bits, 32-bit float), gray or RGB, with or
// without a transparency plane, and JPEG (8-bit gray or RGB).
#pragma once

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
bool ReadImageFile(const std::string& path, HostImage* image, std::string* error);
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
bool WritePngFile(const std::string& path, const HostImage& image, std::string* error);
bool ReadTiffFile(const std::string& path, HostImage* image, std::string* error);
bool WriteTiffFile(const std::string& path, const HostImage& image, std::string* error);
