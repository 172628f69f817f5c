// Channel data: one plane of samples of level 0 at the document's depth
// (reads clamped to the image), optionally composited over the checkerboard,
// streamed through a 400-byte sample buffer.
#include <cstring>

#include "imaging/TiledImage.h"
#include "output/PsdSections.h"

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
