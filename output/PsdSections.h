// The sections of a layered PSD document, written in file order. Each
// writer answers 0, or writErr when one of its writes failed; given a dry-run
// file (PsdCounter) it only counts the bytes it would write, which is how the
// length fields that precede a section's data are found.
#pragma once

#include <cstdint>

#include "imaging/TiledImage.h"
#include "output/PsdKeywords.h"
#include "output/PsdOptions.h"
#include "output/PsdStream.h"

// PSD channel ids of the layer's channels.
enum PsdChannel : int32_t {
  kPsdAlpha = -1,
  kPsdRed = 0,
  kPsdGreen = 1,
  kPsdBlue = 2,
};

// What the image resources carry besides their fixed blocks.
struct PsdMetadata {
  const uint8_t* iptc;  // the IPTC-NAA record, before the keywords of the list
  int32_t iptcSize;
  const uint8_t* exif;  // the big-endian TIFF structure, without the "Exif" prefix
  int32_t exifSize;
  const uint8_t* profile;  // the host's colour profile, or null
  int32_t profileSize;
  const KeywordList* keywords;  // or null
  const char* webAddress;       // the maker's web address (resource 0x040B)
};

// Renders the layer's pixels into the image just before they are written.
using PsdRenderProc = void (*)(TiledImage* image);

// The layer's pixels and what happens around writing them.
struct PsdLayerSource {
  TiledImage* image;
  PsdRenderProc render;  // null: the image already holds the pixels
  int32_t* layersDone;   // incremented after each layer's channels; may be null
};

// The fixed bytes of the 32-bit colour mode data and of the print information.
extern const uint8_t kHdrToningRecord[74];
extern const uint8_t kPrintInformation[120];
// The 16 bytes of the 32-bit document's user mask block.
extern const uint8_t kUserMaskBlock[16];

int32_t WritePsdHeader(PsdFile& file, const PsdOptions& options);
int32_t WriteColourModeData(PsdFile& file, const PsdOptions& options);
int32_t WriteImageResources(PsdFile& file, const PsdOptions& options, const PsdMetadata& meta);
// The layer and mask information; the layer's pixels are rendered (when the
// source has a render procedure) just before its channel data.
int32_t WriteLayerAndMask(PsdFile& file, const PsdOptions& options, const PsdLayerSource& source);
// The layer info block, its own length field included.
int32_t WriteLayerInfo(PsdFile& file, const PsdOptions& options, const PsdLayerSource& source);
// One channel of width x height samples of level 0, preceded by a raw
// compression word when asked; composite blends the colour over the
// checkerboard (8 and 16 bits; a composited alpha channel is opaque).
int32_t WriteChannelData(PsdFile& file, int32_t channel, bool compressionWord,
                         const TiledImage& image, const PsdOptions& options, bool composite);
// The flattened composite: a compression word and one plane per header channel.
int32_t WriteMergedImage(PsdFile& file, const PsdOptions& options, const TiledImage& image);

// The header's channel count: 4 for 16-bit documents, else 3.
int32_t PsdHeaderChannels(const PsdOptions& options);
// The checkerboard behind transparent pixels: light where (x ^ y) & 8 is 0.
inline bool PsdCheckerLight(int32_t x, int32_t y) { return ((x ^ y) & 8) == 0; }

// Every section in file order: header, colour mode data, image resources,
// layer and mask information (rendering the layer on the way) and the
// merged image. Answers 0, or writErr when any section failed; a failed section
// does not stop the ones after it.
int32_t WritePsdDocument(PsdFile& file, const PsdOptions& options, const PsdMetadata& meta,
                         const PsdLayerSource& source);

// Whether the document can be written: 1 to 30000 pixels each way, and
// every length field within its 32 bits (large 16- and 32-bit documents pass
// 4 GB of layer data).
bool PsdFitsFormat(const PsdOptions& options);
