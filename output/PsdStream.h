// The PSD writer's output: an open file, or a dry run that only counts the
// bytes it would write. Numbers go out big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/PluginApi.h"

constexpr int32_t kPsdWriteFailed = writErr;  // a write, the cut or the close failed

struct PsdFile {
  std::FILE* stream;  // null in a dry run
  int64_t position;   // bytes written (or counted) so far
  bool failed;        // a write has failed since the file was opened
  bool inPlace;       // a device written directly (no temporary)
  char path[261];     // the document's own path
  char temporary[280];  // where the bytes go until the document is complete
};

// A dry run: counts, never writes.
inline PsdFile PsdCounter() {
  PsdFile file{};
  return file;
}

// Opens a document for writing. The bytes go to a new temporary file beside
// the path (a unique name, created exclusively, mode 0600), which replaces
// the path only when FinishPsdFile completes it: an existing document stays
// whole until then, and a failed write never leaves it half overwritten. A
// device (such as /dev/null) is written in place; a folder, or a FIFO
// without a reader, is not opened. Answers false (and writes nothing) when
// the path cannot be opened.
bool OpenPsdFile(const char* path, PsdFile& file);
// Flushes the temporary to disk, gives it the permissions of a new file
// (0666 less the umask), closes it and renames it over the path. Answers 0,
// or writErr when any write, the flush, the close or the rename failed (the
// temporary is removed and the path left as it was).
int32_t FinishPsdFile(PsdFile& file);
// Closes without finishing: the temporary is removed and the path keeps
// what it held.
void ClosePsdFile(PsdFile& file);

// Each writer answers 0, or writErr when the write failed.
int32_t PsdWriteBytes(PsdFile& file, const void* bytes, size_t count);
int32_t PsdWriteZeros(PsdFile& file, size_t count);
int32_t PsdWriteU8(PsdFile& file, uint8_t value);
int32_t PsdWriteU16(PsdFile& file, uint16_t value);
int32_t PsdWriteU32(PsdFile& file, uint32_t value);
// A four-character code such as "8BIM".
int32_t PsdWriteCode(PsdFile& file, const char (&code)[5]);
// Pushes buffered bytes to the file; a section writer ends with it so that
// its answer covers its own bytes.
int32_t PsdFlush(PsdFile& file);

// Big-endian stores into a sample buffer.
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
