// The layer and mask information: the layer record, its channel data and the
// blocks that 16- and 32-bit documents keep their layers in.
#include "output/PsdSections.h"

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
