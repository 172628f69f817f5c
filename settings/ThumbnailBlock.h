// The thumbnail blocks of a settings file: the JPEG block (word 0, or word 1,
// width, height, byte count and the JPEG bytes; other first words mark blocks
// that are skipped by their byte count) and the old-style block of raw RGB.
#pragma once

#include "settings/SettingsStream.h"
#include "settings/SettingsWork.h"

// Longest JPEG data that is decoded; longer data is skipped.
constexpr uint32_t kMaxThumbnailJpegBytes = 49152;
// Thumbnail sizes are limited to 0..128 when read.
constexpr int32_t kMaxThumbnailSide = 128;

// Block results (the settings reader ignores them; the fields after the block
// are read either way).
enum ThumbnailBlockResult : int {
  kThumbnailOk = 0,         // a thumbnail was loaded, or the block was empty or skipped
  kThumbnailEnded = 1,      // the data ended inside the block
  kThumbnailNoImage = 2,    // the decoding image could not be created
  kThumbnailBadJpeg = 3,    // the JPEG data could not be decoded
};

// Writes the JPEG block: the display thumbnail (work.thumbnail) as a
// 128 x 128 JPEG of quality 80 when wanted and possible, else a single 0.
void WriteThumbnailBlock(SettingsWork work, SettingsOut& out, bool wanted);
// Reads a JPEG block (both modes read it); sets *thumbnailRead when the
// display thumbnail was replaced.
int ReadThumbnailBlock(SettingsWork work, SettingsIn& in, int mode, bool* thumbnailRead);
// Reads an old-style block: 0, or a non-zero word, w, h and w rows of w RGB pixels.
int ReadOldThumbnailBlock(SettingsWork work, SettingsIn& in, bool* thumbnailRead);

// True when the working state holds a display thumbnail with pixels.
bool HaveDisplayThumbnail(const SettingsWork& work);
