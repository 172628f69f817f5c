// The sections of a layered PSD document, in file order: the header and colour
// mode data, the image resources, the layer and mask information, the channel
// data, and the whole document written from them.
#include "output/PsdSections.h"

#include <cstring>

#include "imaging/TiledImage.h"

// -----------------------------------------------------------------------------
// File header and colour mode data
// -----------------------------------------------------------------------------
// The file header and the colour mode data.

const uint8_t kHdrToningRecord[74] = {
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 0x44, 0x00, 0x65, 0x00, 0x66, 0x00, 0x61, 0x00, 0x75,
    0x00, 0x6c, 0x00, 0x74, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xff, 0x00, 0xff, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x80,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x80, 0x00, 0x00};

int32_t PsdHeaderChannels(const PsdOptions& options) {
  return options.bytesPerChannel == 2 ? 4 : 3;
}

int32_t WritePsdHeader(PsdFile& file, const PsdOptions& options) {
  int32_t r = 0;
  r |= PsdWriteCode(file, "8BPS");
  r |= PsdWriteU16(file, 1);
  r |= PsdWriteZeros(file, 6);
  r |= PsdWriteU16(file, uint16_t(PsdHeaderChannels(options)));
  r |= PsdWriteU32(file, uint32_t(options.height));
  r |= PsdWriteU32(file, uint32_t(options.width));
  r |= PsdWriteU16(file, uint16_t(8 * options.bytesPerChannel));
  r |= PsdWriteU16(file, 3);  // RGB, also for a grey host image
  r |= PsdFlush(file);
  return r ? kPsdWriteFailed : 0;
}

int32_t WriteColourModeData(PsdFile& file, const PsdOptions& options) {
  int32_t r = 0;
  if (options.bytesPerChannel == 4) {
    r |= PsdWriteU32(file, sizeof kHdrToningRecord);
    r |= PsdWriteBytes(file, kHdrToningRecord, sizeof kHdrToningRecord);
  } else {
    r |= PsdWriteU32(file, 0);
  }
  r |= PsdFlush(file);
  return r ? kPsdWriteFailed : 0;
}

// -----------------------------------------------------------------------------
// Image resources
// -----------------------------------------------------------------------------
// The image resources: print and resolution settings, the maker's address,
// the colour profile, IPTC and Exif metadata and the layer state.

// The print record, 120 bytes.
const uint8_t kPrintInformation[120] = {
    0x00, 0x28, 0x00, 0x00, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x02, 0xe7, 0x02,
    0x52, 0xff, 0xf7, 0xff, 0xf7, 0x03, 0x0f, 0x02, 0x5b, 0x20, 0x02, 0x05, 0x28, 0x03, 0xfc,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x68, 0x01, 0x68, 0x00, 0x00, 0x00, 0x00, 0x0e, 0x83, 0x0b,
    0x9a, 0x01, 0x74, 0x00, 0x32, 0x0b, 0x9a, 0x48, 0xa8, 0x00, 0x4b, 0x00, 0x01, 0x01, 0x01,
    0x00, 0x00, 0x00, 0x01, 0x27, 0x0f, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x64, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03,
    0x20, 0xb1, 0x04, 0x00, 0x12, 0x00, 0x03, 0x00, 0x45, 0x00, 0x00, 0x00, 0x36, 0x44, 0x61};

namespace {

// 72 pixels per inch both ways, shown in inches.
const uint8_t kResolution[16] = {0x00, 0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                 0x00, 0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
const uint8_t kPrintFlags[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
const uint8_t kLayerSelection[6] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x0c};

// "8BIM", the id, an empty name and the data size.
int32_t ResourceHead(PsdFile& file, uint16_t id, uint32_t size) {
  int32_t r = 0;
  r |= PsdWriteCode(file, "8BIM");
  r |= PsdWriteU16(file, id);
  r |= PsdWriteU16(file, 0);
  r |= PsdWriteU32(file, size);
  return r;
}

// A resource whose data is one block of bytes, padded to an even length.
int32_t Resource(PsdFile& file, uint16_t id, const void* data, uint32_t size) {
  int32_t r = ResourceHead(file, id, size);
  r |= PsdWriteBytes(file, data, size);
  if (size & 1) r |= PsdWriteU8(file, 0);
  return r;
}

int32_t TransferFunctions(PsdFile& file) {
  int32_t r = ResourceHead(file, 0x03F8, 112);
  for (int i = 0; i < 4; ++i) {
    r |= PsdWriteU16(file, 0);
    for (int k = 0; k < 11; ++k) r |= PsdWriteU16(file, 0xFFFF);  // -1: no point
    r |= PsdWriteU16(file, 1000);
    r |= PsdWriteU16(file, 0);
  }
  return r;
}

// The IPTC record followed by a keyword dataset (2:25) per list entry; the
// size includes the pad byte of an odd total.
int32_t IptcResource(PsdFile& file, const PsdMetadata& meta) {
  int64_t size = meta.iptc && meta.iptcSize > 0 ? meta.iptcSize : 0;
  const int32_t count = meta.keywords ? meta.keywords->count : 0;
  for (int32_t i = 0; i < count; ++i) size += 5 + int64_t(std::strlen(meta.keywords->entries[i]));
  const bool pad = (size & 1) != 0;
  int32_t r = ResourceHead(file, 0x0404, uint32_t(size + (pad ? 1 : 0)));
  if (meta.iptc && meta.iptcSize > 0) r |= PsdWriteBytes(file, meta.iptc, size_t(meta.iptcSize));
  for (int32_t i = 0; i < count; ++i) {
    const char* text = meta.keywords->entries[i];
    const size_t length = std::strlen(text);
    const uint8_t head[3] = {0x1C, 2, 25};
    r |= PsdWriteBytes(file, head, 3);
    r |= PsdWriteU16(file, uint16_t(length));
    r |= PsdWriteBytes(file, text, length);
  }
  if (pad) r |= PsdWriteU8(file, 0);
  return r;
}

int32_t ResourceBlocks(PsdFile& file, const PsdOptions& options, const PsdMetadata& meta) {
  const int32_t layers = options.layerCount;
  int32_t r = 0;
  r |= Resource(file, 0x03E9, kPrintInformation, sizeof kPrintInformation);
  r |= Resource(file, 0x03ED, kResolution, sizeof kResolution);
  r |= Resource(file, 0x03F3, kPrintFlags, sizeof kPrintFlags);
  r |= TransferFunctions(file);
  const char* web = meta.webAddress ? meta.webAddress : "";
  r |= Resource(file, 0x040B, web, uint32_t(std::strlen(web)));
  if (meta.profile && meta.profileSize > 0)
    r |= Resource(file, 0x040F, meta.profile, uint32_t(meta.profileSize));
  r |= IptcResource(file, meta);
  if (meta.exif && meta.exifSize > 0)
    r |= Resource(file, 0x0422, meta.exif, uint32_t(meta.exifSize));
  if (options.bytesPerChannel == 4) {
    r |= Resource(file, 0x042D, kLayerSelection, sizeof kLayerSelection);
    r |= ResourceHead(file, 0x0430, uint32_t(layers));
    for (int32_t i = 0; i < layers; ++i) r |= PsdWriteU8(file, 1);
    if (layers & 1) r |= PsdWriteU8(file, 0);
  }
  r |= ResourceHead(file, 0x0400, 2);
  r |= PsdWriteU16(file, uint16_t(layers));
  r |= ResourceHead(file, 0x0402, uint32_t(2 * layers));
  for (int32_t i = 0; i < layers; ++i) r |= PsdWriteU16(file, 0);
  return r;
}

}  // namespace

int32_t WriteImageResources(PsdFile& file, const PsdOptions& options, const PsdMetadata& meta) {
  PsdFile counter = PsdCounter();
  ResourceBlocks(counter, options, meta);
  int32_t r = PsdWriteU32(file, uint32_t(counter.position));
  r |= ResourceBlocks(file, options, meta);
  r |= PsdFlush(file);
  return r ? kPsdWriteFailed : 0;
}

// -----------------------------------------------------------------------------
// Layer and mask information
// -----------------------------------------------------------------------------
// The layer and mask information: the layer record, its channel data and the
// blocks that 16- and 32-bit documents keep their layers in.

const uint8_t kUserMaskBlock[16] = {0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x32, 0x80, 0x00, 0x00, 0x00};

namespace {

const int16_t kChannelIds[4] = {kPsdAlpha, kPsdRed, kPsdGreen, kPsdBlue};
const uint8_t kBlendingRange[8] = {0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff};

int64_t ChannelLength(const PsdOptions& o) {
  return int64_t(o.width) * o.height * o.bytesPerChannel + 2;
}

int32_t LayerRecord(PsdFile& file, const PsdOptions& o) {
  int32_t r = 0;
  r |= PsdWriteU32(file, 0);
  r |= PsdWriteU32(file, 0);
  r |= PsdWriteU32(file, uint32_t(o.height));
  r |= PsdWriteU32(file, uint32_t(o.width));
  r |= PsdWriteU16(file, 4);
  for (int16_t id : kChannelIds) {
    r |= PsdWriteU16(file, uint16_t(id));
    r |= PsdWriteU32(file, uint32_t(ChannelLength(o)));
  }
  r |= PsdWriteCode(file, "8BIM");
  r |= PsdWriteCode(file, "norm");
  r |= PsdWriteU8(file, 255);                            // opacity
  r |= PsdWriteU8(file, 0);                              // clipping
  r |= PsdWriteU8(file, o.bytesPerChannel == 4 ? 8 : 40);  // flags
  r |= PsdWriteU8(file, 0);                              // filler
  r |= PsdWriteU32(file, 56);                            // extra data
  r |= PsdWriteU32(file, 0);                             // no layer mask
  r |= PsdWriteU32(file, 40);
  for (int i = 0; i < 5; ++i) r |= PsdWriteBytes(file, kBlendingRange, sizeof kBlendingRange);
  static const char kName[8] = {7, 'l', 'a', 'y', 'e', 'r', ' ', '1'};
  r |= PsdWriteBytes(file, kName, sizeof kName);
  return r;
}

// The layer records and then each layer's channels.
int32_t LayerInfoBody(PsdFile& file, const PsdOptions& o, const PsdLayerSource& source) {
  const bool dryRun = file.stream == nullptr;
  int32_t r = PsdWriteU16(file, uint16_t(o.layerCount));
  for (int32_t i = 0; i < o.layerCount; ++i) r |= LayerRecord(file, o);
  static const TiledImage kEmpty{};
  for (int32_t i = 0; i < o.layerCount; ++i) {
    if (!dryRun && source.render && source.image) source.render(source.image);
    const TiledImage& image = source.image ? *source.image : kEmpty;
    for (int16_t id : kChannelIds) r |= WriteChannelData(file, id, true, image, o, false);
    if (!dryRun && source.layersDone) ++*source.layersDone;
  }
  return r;
}

}  // namespace

int32_t WriteLayerInfo(PsdFile& file, const PsdOptions& options, const PsdLayerSource& source) {
  PsdFile counter = PsdCounter();
  LayerInfoBody(counter, options, source);
  const int64_t length = (counter.position + 1) & ~int64_t(1);  // rounded up to even
  int32_t r = PsdWriteU32(file, uint32_t(length));
  r |= LayerInfoBody(file, options, source);
  if (length != counter.position) r |= PsdWriteU8(file, 0);
  r |= PsdFlush(file);
  return r ? kPsdWriteFailed : 0;
}

int32_t WriteLayerAndMask(PsdFile& file, const PsdOptions& options, const PsdLayerSource& source) {
  PsdFile counter = PsdCounter();
  WriteLayerInfo(counter, options, source);
  const int64_t info = counter.position;  // L, its length field included
  const int64_t padded = (info + 3) & ~int64_t(3);
  int32_t r = 0;
  if (options.bytesPerChannel == 1) {
    r |= PsdWriteU32(file, uint32_t(info + 4));
    r |= WriteLayerInfo(file, options, source);
    r |= PsdWriteU32(file, 0);  // no global layer mask
  } else {
    const bool deep = options.bytesPerChannel == 4;
    r |= PsdWriteU32(file, uint32_t(padded + (deep ? 68 : 28)));
    r |= PsdWriteU32(file, 0);  // the classic layer info stays empty
    r |= PsdWriteU32(file, 0);  // no global layer mask
    r |= PsdWriteCode(file, "8BIM");
    r |= PsdWriteCode(file, deep ? "Mt32" : "Mt16");
    r |= PsdWriteU32(file, 0);
    r |= PsdWriteCode(file, "8BIM");
    r |= PsdWriteCode(file, deep ? "Lr32" : "Lr16");
    r |= WriteLayerInfo(file, options, source);
    r |= PsdWriteZeros(file, size_t(padded - info));
    if (deep) {
      // Blocks at this level are aligned to 4 bytes: the length field says
      // 14 and the block holds 16.
      r |= PsdWriteCode(file, "8BIM");
      r |= PsdWriteCode(file, "LMsk");
      r |= PsdWriteU32(file, 14);
      r |= PsdWriteBytes(file, kUserMaskBlock, sizeof kUserMaskBlock);
      r |= PsdWriteCode(file, "8BIM");
      r |= PsdWriteCode(file, "Pat3");
      r |= PsdWriteU32(file, 0);
    }
  }
  r |= PsdFlush(file);
  return r ? kPsdWriteFailed : 0;
}

bool PsdFitsFormat(const PsdOptions& options) {
  // A version 1 document is at most 30000 pixels each way.
  if (options.width < 1 || options.height < 1 || options.width > 30000 || options.height > 30000)
    return false;
  PsdFile counter = PsdCounter();
  WriteLayerAndMask(counter, options, PsdLayerSource{nullptr, nullptr, nullptr});
  return counter.position - 4 <= int64_t(UINT32_MAX);
}

// -----------------------------------------------------------------------------
// Channel data
// -----------------------------------------------------------------------------
// Channel data: one plane of samples of level 0 at the document's depth
// (reads clamped to the image), optionally composited over the checkerboard,
// streamed through a 400-byte sample buffer.

namespace {

constexpr size_t kSampleBuffer = 400;

// 16-bit samples 0..32768 go out as 0..65535: full white is 65535.
inline uint16_t Wide16(uint32_t c) { return c >= 32768 ? 65535 : uint16_t(2 * c); }

// Collects samples and writes them whenever 400 bytes are full.
class SampleBuffer {
 public:
  explicit SampleBuffer(PsdFile& file) : file_(file) {}
  void Put8(uint8_t v) {
    bytes_[used_++] = v;
    if (used_ == kSampleBuffer) Flush();
  }
  void Put16(uint16_t v) {
    PutU16(bytes_ + used_, v);
    used_ += 2;
    if (used_ == kSampleBuffer) Flush();
  }
  void Put32(uint32_t v) {
    PutU32(bytes_ + used_, v);
    used_ += 4;
    if (used_ == kSampleBuffer) Flush();
  }
  void Flush() {
    result_ |= PsdWriteBytes(file_, bytes_, used_);
    used_ = 0;
  }
  int32_t result() const { return result_; }

 private:
  PsdFile& file_;
  uint8_t bytes_[kSampleBuffer];
  size_t used_ = 0;
  int32_t result_ = 0;
};

// Which component of a pixel a PSD channel id selects (R, G, B, A order).
inline int ComponentOf(int32_t channel) { return channel == kPsdAlpha ? 3 : channel; }

void Samples8(SampleBuffer& out, int32_t channel, const TiledImage& image, const PsdOptions& o,
              bool composite) {
  // Bits of the channel in the packed word: red 24..31, green 16..23, blue 8..15, alpha 0..7.
  const int shift = channel == kPsdAlpha ? 0 : 24 - 8 * channel;
  for (int32_t y = 0; y < o.height; ++y) {
    for (int32_t x = 0; x < o.width; ++x) {
      const uint32_t word = ReadTexelWord(x, y, &image, 0);
      uint32_t c = (word >> shift) & 0xFF;
      if (composite) {
        if (channel == kPsdAlpha) {
          c = 255;
        } else {
          const uint32_t a = word & 0xFF;
          const uint32_t k = PsdCheckerLight(x, y) ? 255 : 204;
          c = (c * a + k * (255 - a)) / 255;
        }
      }
      out.Put8(uint8_t(c));
    }
  }
}

void Samples16(SampleBuffer& out, int32_t channel, const TiledImage& image, const PsdOptions& o,
               bool composite) {
  const int component = ComponentOf(channel);
  uint16_t p[4];
  for (int32_t y = 0; y < o.height; ++y) {
    for (int32_t x = 0; x < o.width; ++x) {
      ReadTexelRgba16(x, y, &image, 0, p);
      uint32_t c = p[component];
      if (composite) {
        if (channel == kPsdAlpha) {
          out.Put16(65535);
          continue;
        }
        const uint32_t a = p[3] > 32768 ? 32768 : p[3];
        const uint32_t k = PsdCheckerLight(x, y) ? 32640 : 26112;
        c = uint32_t((uint64_t(c) * a + uint64_t(k) * (32768 - a)) / 32768);
      }
      out.Put16(Wide16(c));
    }
  }
}

void SamplesFloat(SampleBuffer& out, int32_t channel, const TiledImage& image,
                  const PsdOptions& o) {
  const int component = ComponentOf(channel);
  float p[4];
  for (int32_t y = 0; y < o.height; ++y) {
    for (int32_t x = 0; x < o.width; ++x) {
      ReadTexelRgbaFloat(x, y, &image, 0, p);
      const float f = p[component];
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      out.Put32(bits);
    }
  }
}

// Whether the image holds the element layout the document's depth reads.
bool FormatMatches(const TiledImage& image, int32_t bytesPerChannel) {
  return image.format == PsdPixelFormat(bytesPerChannel);
}

}  // namespace

int32_t WriteChannelData(PsdFile& file, int32_t channel, bool compressionWord,
                         const TiledImage& image, const PsdOptions& options, bool composite) {
  int32_t r = 0;
  if (compressionWord) r |= PsdWriteU16(file, 0);  // raw
  const int64_t samples = int64_t(options.width) * options.height;
  if (samples <= 0) return r ? kPsdWriteFailed : 0;
  if (!file.stream) {  // dry run
    file.position += samples * options.bytesPerChannel;
    return 0;
  }
  // An image of another layout (or none) is written as zeros of the right size.
  static const TiledImage kNone{};
  const TiledImage& source = FormatMatches(image, options.bytesPerChannel) ? image : kNone;
  SampleBuffer out(file);
  switch (options.bytesPerChannel) {
    case 4:
      SamplesFloat(out, channel, source, options);
      break;
    case 2:
      Samples16(out, channel, source, options, composite);
      break;
    default:
      Samples8(out, channel, source, options, composite);
      break;
  }
  out.Flush();
  r |= out.result();
  r |= PsdFlush(file);
  return r ? kPsdWriteFailed : 0;
}

int32_t WriteMergedImage(PsdFile& file, const PsdOptions& options, const TiledImage& image) {
  int32_t r = PsdWriteU16(file, 0);  // raw
  const bool composite = options.bytesPerChannel != 4;  // floats are written as stored
  r |= WriteChannelData(file, kPsdRed, false, image, options, composite);
  r |= WriteChannelData(file, kPsdGreen, false, image, options, composite);
  r |= WriteChannelData(file, kPsdBlue, false, image, options, composite);
  if (PsdHeaderChannels(options) == 4)
    r |= WriteChannelData(file, kPsdAlpha, false, image, options, true);
  r |= PsdFlush(file);
  return r ? kPsdWriteFailed : 0;
}

// -----------------------------------------------------------------------------
// The whole document
// -----------------------------------------------------------------------------

int32_t WritePsdDocument(PsdFile& file, const PsdOptions& options, const PsdMetadata& meta,
                         const PsdLayerSource& source) {
  static const TiledImage kEmpty{};
  int32_t r = 0;
  r |= WritePsdHeader(file, options);
  r |= WriteColourModeData(file, options);
  r |= WriteImageResources(file, options, meta);
  r |= WriteLayerAndMask(file, options, source);
  r |= WriteMergedImage(file, options, source.image ? *source.image : kEmpty);
  return r ? kPsdWriteFailed : 0;
}
