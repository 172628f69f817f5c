#include "imaging/JpegMetadata.h"

#include <cstdio>
#include <cstring>
#include <ctime>

const char kMakerWebAddress[] = "https://corvanelabs.example";
static_assert(sizeof kMakerWebAddress - 1 <= 27);

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x >> 16);
  Put16(v, x);
}
void PutText(std::vector<uint8_t>& v, const char* s, size_t padTo) {
  const size_t n = std::strlen(s);
  v.insert(v.end(), s, s + (n < padTo ? n : padTo));
  for (size_t i = n; i < padTo; ++i) v.push_back(0);
}
void Dataset(std::vector<uint8_t>& v, uint8_t number, const void* data, size_t n) {
  v.push_back(0x1C);
  v.push_back(2);
  v.push_back(number);
  Put16(v, uint32_t(n));
  const uint8_t* p = static_cast<const uint8_t*>(data);
  v.insert(v.end(), p, p + n);
}

}  // namespace

IptcDate TodayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

std::vector<uint8_t> BuildJpegComment() {
  std::vector<uint8_t> v;
  PutText(v, kMakerWebAddress, 28);
  return v;
}

std::vector<uint8_t> BuildExifTiff() {
  std::vector<uint8_t> v;
  v.push_back('M');
  v.push_back('M');
  Put16(v, 0x002A);
  Put32(v, 8);       // first directory
  Put16(v, 1);       // one entry
  Put16(v, 0x0131);  // Software
  Put16(v, 2);       // ASCII
  Put32(v, 6);
  Put32(v, 26);  // value offset
  Put32(v, 0);   // no next directory
  PutText(v, "Nuvra", 6);
  return v;
}

std::vector<uint8_t> BuildExifBlock() {
  std::vector<uint8_t> v = {'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> tiff = BuildExifTiff();
  v.insert(v.end(), tiff.begin(), tiff.end());
  return v;
}

std::vector<uint8_t> BuildIptcRecord(const IptcDate& date) {
  std::vector<uint8_t> v;
  const uint8_t version[2] = {0x00, 0x02};
  Dataset(v, 0, version, 2);
  std::vector<uint8_t> source;
  PutText(source, kMakerWebAddress, 27);
  Dataset(v, 115, source.data(), source.size());
  char day[16];
  const int n = std::snprintf(day, sizeof day, "%04d%02d%02d", int(date.year), int(date.month),
                              int(date.day));
  Dataset(v, 55, day, n > 0 ? size_t(n) < sizeof day ? size_t(n) : sizeof day - 1 : 0);
  Dataset(v, 120, "Made with Nuvra", 15);
  Dataset(v, 25, "Nuvra", 5);
  return v;
}

std::vector<uint8_t> BuildIptcResource(const IptcDate& date) {
  const std::vector<uint8_t> record = BuildIptcRecord(date);
  std::vector<uint8_t> v = {'8', 'B', 'I', 'M'};
  Put16(v, 0x0404);
  Put16(v, 0);  // empty name, padded
  Put32(v, uint32_t(record.size()));
  v.insert(v.end(), record.begin(), record.end());
  if (record.size() & 1) v.push_back(0);
  return v;
}

std::vector<uint8_t> BuildIptcBlock(const IptcDate& date) {
  std::vector<uint8_t> v;
  PutText(v, "Photoshop 3.0", 14);
  const std::vector<uint8_t> resource = BuildIptcResource(date);
  v.insert(v.end(), resource.begin(), resource.end());
  return v;
}
