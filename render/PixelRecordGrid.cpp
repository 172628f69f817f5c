#include "render/PixelRecordGrid.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/HostServices.h"

void* AllocatePixelRecords(int64_t bytes, BufferID* id, bool zeroHostMemory) {
  *id = nullptr;
  if (bytes <= 0) return nullptr;
  if (bytes <= INT32_MAX) {
    BufferID buffer = nullptr;
    if (AllocateHostBuffer(int32_t(bytes), &buffer) == 0 && buffer) {
      if (void* p = LockHostBuffer(buffer, true)) {
        if (zeroHostMemory) std::memset(p, 0, size_t(bytes));
        *id = buffer;
        return p;
      }
      FreeHostBuffer(buffer);
    }
  }
  return std::calloc(1, size_t(bytes));
}

void ReleasePixelRecords(void* records, BufferID id) {
  if (records || id) ReleaseBuffer(records, id);
}
