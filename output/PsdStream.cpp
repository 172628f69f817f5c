#include "output/PsdStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr size_t kStreamBuffer = 1 << 16;
}

bool OpenPsdFile(const char* path, PsdFile& file) {
  file = PsdCounter();
  if (!path || !path[0] || std::strlen(path) >= sizeof file.path) return false;
  // No O_TRUNC: the old bytes stay until the writer cuts the file at its end,
  // so a writer that gives up before writing leaves the file as it was.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    file.created = true;
  } else if (errno == EEXIST) {
    fd = ::open(path, O_WRONLY | O_CLOEXEC);
  }
  if (fd < 0) return false;
  std::memcpy(file.path, path, std::strlen(path) + 1);
  std::FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    ::close(fd);
    if (file.created) ::unlink(path);
    return false;
  }
  std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  file.stream = stream;
  return true;
}

int32_t FinishPsdFile(PsdFile& file) {
  if (!file.stream) return file.failed ? kPsdWriteFailed : 0;
  bool ok = !file.failed && std::fflush(file.stream) == 0;
  int fd = ::fileno(file.stream);
  struct stat st;
  if (ok && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    ok = ::ftruncate(fd, off_t(file.position)) == 0;
  if (std::fclose(file.stream) != 0) ok = false;
  file.stream = nullptr;
  if (!ok) file.failed = true;
  return ok ? 0 : kPsdWriteFailed;
}

void ClosePsdFile(PsdFile& file) {
  if (!file.stream) return;
  std::fclose(file.stream);
  file.stream = nullptr;
  if (file.created) ::unlink(file.path);
}

int32_t PsdWriteBytes(PsdFile& file, const void* bytes, size_t count) {
  file.position += int64_t(count);
  if (!file.stream || count == 0) return 0;
  if (std::fwrite(bytes, 1, count, file.stream) != count) {
    file.failed = true;
    return kPsdWriteFailed;
  }
  return 0;
}

int32_t PsdWriteZeros(PsdFile& file, size_t count) {
  static const uint8_t zeros[16] = {};
  int32_t result = 0;
  while (count > 0) {
    size_t n = count < sizeof zeros ? count : sizeof zeros;
    if (PsdWriteBytes(file, zeros, n) != 0) result = kPsdWriteFailed;
    count -= n;
  }
  return result;
}

int32_t PsdWriteU8(PsdFile& file, uint8_t value) { return PsdWriteBytes(file, &value, 1); }

int32_t PsdWriteU16(PsdFile& file, uint16_t value) {
  uint8_t b[2];
  PutU16(b, value);
  return PsdWriteBytes(file, b, 2);
}

int32_t PsdWriteU32(PsdFile& file, uint32_t value) {
  uint8_t b[4];
  PutU32(b, value);
  return PsdWriteBytes(file, b, 4);
}

int32_t PsdWriteCode(PsdFile& file, const char (&code)[5]) {
  return PsdWriteBytes(file, code, 4);
}

int32_t PsdFlush(PsdFile& file) {
  if (!file.stream) return 0;
  if (std::fflush(file.stream) != 0) {
    file.failed = true;
    return kPsdWriteFailed;
  }
  return 0;
}
