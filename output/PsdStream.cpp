/*
 * Buffers a document's bytes through stdio into a temporary file and swaps that file over the
 * destination at the end. OpenPsdFile comes first and FinishPsdFile or ClosePsdFile last; both
 * clear the stream, so a later ClosePsdFile does nothing. In between, the number, code and zero
 * writers all go through PsdWriteBytes, which advances position and latches failed. FinishPsdFile
 * reads that flag, so one bad write is enough to discard the temporary.
 */
#include "output/PsdStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kStreamBuffer = 1 << 16;

// The permissions a newly created file gets: 0666 less the umask.
mode_t NewFileMode() {
  // The mask can only be read by setting it, hence the swap and immediate restore; a mask of 022
  // gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// "folder/.name.XXXXXX" beside the path; false when it does not fit.
bool TemporaryPattern(const char* path, char* out, size_t capacity) {
  const char* slash = std::strrchr(path, '/');
  // The slash counts as part of the folder: "/a/b.psd" gives 3 and "/a/.b.psd.XXXXXX". Staying in
  // the same folder keeps the final rename within one file system.
  const int folderLength = slash ? int(slash - path) + 1 : 0;
  const int n = std::snprintf(out, capacity, "%.*s.%s.XXXXXX", folderLength, path,
                              slash ? slash + 1 : path);
  // snprintf returns the length it needed, so n equal to capacity already means a truncated
  // pattern.
  return n > 0 && size_t(n) < capacity;
}

}  // namespace

bool OpenPsdFile(const char* path, PsdFile& file) {
  file = PsdCounter();
  if (!path || !path[0] || std::strlen(path) >= sizeof file.path) return false;
  std::memcpy(file.path, path, std::strlen(path) + 1);
  int fd = -1;
  struct stat st;
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return false;
    // Not a file that can be replaced: written in place, never waited on.
    fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    // Non-blocking mode serves only the open, where a FIFO without a reader fails at once. It is
    // cleared so that later writes wait for a slow device instead of failing.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return false;
    }
    file.inPlace = true;
  } else {
    if (!TemporaryPattern(path, file.temporary, sizeof file.temporary)) return false;
    fd = ::mkostemp(file.temporary, O_CLOEXEC);
    if (fd < 0) {
      // An empty temporary name means there is nothing to rename or unlink.
      file.temporary[0] = 0;
      return false;
    }
  }
  std::FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    ::close(fd);
    if (file.temporary[0]) ::unlink(file.temporary);
    file.temporary[0] = 0;
    return false;
  }
  std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  file.stream = stream;
  return true;
}

int32_t FinishPsdFile(PsdFile& file) {
  if (!file.stream) return file.failed ? kPsdWriteFailed : 0;
  bool ok = !file.failed && std::fflush(file.stream) == 0;
  const int fd = ::fileno(file.stream);
  // The data reaches the disk before the rename makes it visible, and both calls need the
  // descriptor, so they precede fclose.
  if (ok && !file.inPlace) ok = ::fsync(fd) == 0 && ::fchmod(fd, NewFileMode()) == 0;
  // Closes after an earlier failure too, to release the descriptor; a close error also keeps the
  // temporary from replacing the path.
  if (std::fclose(file.stream) != 0) ok = false;
  file.stream = nullptr;
  if (file.temporary[0]) {
    if (ok) ok = ::rename(file.temporary, file.path) == 0;
    if (!ok) ::unlink(file.temporary);
    file.temporary[0] = 0;
  }
  if (!ok) file.failed = true;
  return ok ? 0 : kPsdWriteFailed;
}

void ClosePsdFile(PsdFile& file) {
  if (!file.stream) return;
  std::fclose(file.stream);
  file.stream = nullptr;
  if (file.temporary[0]) ::unlink(file.temporary);
  file.temporary[0] = 0;
}

int32_t PsdWriteBytes(PsdFile& file, const void* bytes, size_t count) {
  // Advances in a dry run and after a failed write as well, so positions depend only on what was
  // asked for.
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
  // Goes out in pieces of at most 16 bytes: 40 becomes 16, 16 and 8. A failure does not end the
  // loop, so position still moves by the full count.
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
