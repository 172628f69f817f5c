#include "settings/SettingsStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/PluginApi.h"

void SettingsOut::Word(uint32_t w) {
  const uint8_t b[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
  bytes.insert(bytes.end(), b, b + 4);
}

void SettingsOut::Float(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  Word(w);
}

int32_t SaturateToInt32(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return int32_t(d);
}

void SettingsOut::Fixed100(float f) { Int(SaturateToInt32(double(f) * 100)); }
void SettingsOut::Fixed65536(float f) { Int(SaturateToInt32(double(f) * 65536)); }

void SettingsOut::Bytes(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + n);
}

SettingsIn SettingsIn::FromMemory(const void* data, size_t size) {
  SettingsIn in;
  in.data = static_cast<const uint8_t*>(data);
  in.size = size;
  return in;
}

SettingsIn SettingsIn::FromFile(int fd) {
  SettingsIn in;
  in.fd = fd;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) in.size = uint64_t(st.st_size);
  return in;
}

bool SettingsIn::Bytes(void* out, size_t n) {
  if (n == 0 && !ended) return true;
  if (ended || n > size - pos) {
    ended = true;
    return false;
  }
  if (data) {
    std::memcpy(out, data + pos, n);
  } else {
    uint8_t* o = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = pread(fd, o + done, n - done, off_t(pos + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        // The file shrank under us: treat it as its end.
        ended = true;
        size = pos;
        return false;
      }
      done += size_t(r);
    }
  }
  pos += n;
  return true;
}

bool SettingsIn::Word(uint32_t* w) {
  uint8_t b[4];
  if (!Bytes(b, 4)) return false;
  *w = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  return true;
}

bool SettingsIn::Int(int32_t* v) {
  uint32_t w;
  if (!Word(&w)) return false;
  *v = int32_t(w);
  return true;
}

bool SettingsIn::Skip(uint64_t n) {
  if (ended || n > size - pos) {
    ended = true;
    pos = size;
    return false;
  }
  pos += n;
  return true;
}

int WriteWholeFile(int fd, const std::vector<uint8_t>& bytes) {
  if (fd < 0) return writErr;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return writErr;
    done += size_t(w);
  }
  if (ftruncate(fd, off_t(bytes.size())) != 0) return writErr;
  return 0;
}
