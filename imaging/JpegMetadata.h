// The metadata written into JPEG data: the comment with the maker's web
// address, an Exif block naming the software and an IPTC record inside a
// Photoshop image-resource block. The PSD writer reuses the pieces.
#pragma once

#include <cstdint>
#include <vector>

// The maker's web address (27 characters; the comment pads it to 28 bytes).
extern const char kMakerWebAddress[];

struct IptcDate {
  int32_t year, month, day;
};
// Today's date from the system clock, in UTC.
IptcDate TodayUtc();

// The 28 bytes of the comment segment (its length field is 30).
std::vector<uint8_t> BuildJpegComment();
// The big-endian TIFF structure of the Exif data: one directory with the
// Software tag "Nuvra" (32 bytes).
std::vector<uint8_t> BuildExifTiff();
// The APP1 payload: "Exif" 00 00 and the TIFF structure (38 bytes).
std::vector<uint8_t> BuildExifBlock();
// The IPTC-IIM record 2 datasets: version, source, date, caption, keyword
// (82 bytes).
std::vector<uint8_t> BuildIptcRecord(const IptcDate& date);
// One image resource: "8BIM", id 0x0404, an empty name, the length and the
// IPTC record, padded to an even length (94 bytes).
std::vector<uint8_t> BuildIptcResource(const IptcDate& date);
// The APP13 payload: "Photoshop 3.0" 00 and the resource (108 bytes).
std::vector<uint8_t> BuildIptcBlock(const IptcDate& date);
