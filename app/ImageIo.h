// Reading and writing the image files the host program filters: PNG (8 and
// 16 bits) and TIFF (8 and 16 bits, 32-bit float), gray or RGB, with or
// without a transparency plane.
#pragma once

#include <string>

#include "app/HostImage.h"

enum class ImageFileFormat { unknown, png, tiff };

// By the name's extension: .png, .tif, .tiff (any case).
ImageFileFormat FormatFromExtension(const std::string& path);
// By the file's first bytes.
ImageFileFormat FormatFromSignature(const unsigned char* bytes, size_t count);

// Reads a PNG or TIFF file (recognised by its content) into host values.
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
// Whether the format can hold the image's depth.
bool FormatHoldsDepth(ImageFileFormat format, int32_t depth);

// The format-specific readers and writers behind them.
bool ReadPngFile(const std::string& path, HostImage* image, std::string* error);
bool ReadPngLayout(const std::string& path, HostImage* image, std::string* error);
bool WritePngFile(const std::string& path, const HostImage& image, std::string* error);
bool ReadTiffFile(const std::string& path, HostImage* image, std::string* error);
bool ReadTiffLayout(const std::string& path, HostImage* image, std::string* error);
bool WriteTiffFile(const std::string& path, const HostImage& image, std::string* error);
