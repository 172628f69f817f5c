// The image resources: print and resolution settings, the maker's address,
// the colour profile, IPTC and Exif metadata and the layer state.
#include <cstring>

#include "output/PsdSections.h"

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
