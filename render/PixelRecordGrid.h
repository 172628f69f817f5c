// The memory of a job's PixelRecord grid: from the host's buffer callbacks,
// or zero-initialised process memory when the host cannot supply it.
#pragma once

#include <cstdint>

#include "platform/PluginApi.h"

// A zeroed grid of bytes; *id is the host buffer holding it, or null when it
// came from the process heap. Null (and *id null) when neither can supply it.
// With zeroHostMemory false a host buffer is left as the host gives it (for a
// grid its job writes in full before reading it).
void* AllocatePixelRecords(int64_t bytes, BufferID* id, bool zeroHostMemory = true);
// Releases a grid from AllocatePixelRecords (null is fine).
void ReleasePixelRecords(void* records, BufferID id);
