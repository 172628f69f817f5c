// The one flag a worker reads while its job runs: the calling thread sets it
// when it stops a batch (the user aborted a final render), so that a job in
// a long loop ends early instead of running to its end. The pixels of a
// stopped batch are thrown away, so what such a job leaves does not matter.
// The flag is cleared when a batch begins. Reading it costs one relaxed load.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> gBatchCancel;

inline bool BatchCancelled() { return gBatchCancel.load(std::memory_order_relaxed) != 0; }
