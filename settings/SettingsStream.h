// Big-endian 32-bit words of the settings files: a writer that collects the
// bytes in memory and a reader over a file or a memory span that notices the
// end of the data instead of reading past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SettingsOut {
  std::vector<uint8_t> bytes;

  void Word(uint32_t w);
  void Int(int32_t v) { Word(uint32_t(v)); }
  void Float(float f);
  // trunc(value x 100) and trunc(value x 65536), computed in double.
  void Fixed100(float f);
  void Fixed65536(float f);
  void Bytes(const void* data, size_t n);
};

struct SettingsIn {
  // Either a memory span (data) or an open file (fd >= 0) of size bytes.
  const uint8_t* data = nullptr;
  int fd = -1;
  uint64_t size = 0;
  uint64_t pos = 0;
  bool ended = false;  // a read wanted bytes past the end

  static SettingsIn FromMemory(const void* data, size_t size);
  // Reads from the file's current size; the file stays open.
  static SettingsIn FromFile(int fd);

  // False (and ended set) when fewer than 4 bytes are left; *w is untouched then.
  bool Word(uint32_t* w);
  bool Int(int32_t* v);
  // Copies n bytes; false (ended set, nothing consumed) when fewer are left.
  bool Bytes(void* out, size_t n);
  // Skips n bytes; false (ended set, position at the end) when fewer are left.
  bool Skip(uint64_t n);
};

// The double forms of the fixed-point fields, stored as f32.
inline float FromFixed100(int32_t v) { return float(double(v) * 0.01); }
inline float FromFixed65536(int32_t v) { return float(double(v) * (1.0 / 65536)); }
// Saturating trunc of a double to i32 (NaN gives 0).
int32_t SaturateToInt32(double d);

// Writes all bytes to the file at its start and cuts it there; 0 or writErr.
int WriteWholeFile(int fd, const std::vector<uint8_t>& bytes);
