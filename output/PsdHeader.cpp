// The file header and the colour mode data.
#include "output/PsdSections.h"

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
