// The memory-dot map: which of the 25 dots are persistent (their settings
// survive to later runs). Kept in a process-wide array during a run and in
// the file "Nuvra memdot map 2" (the word 45, then one word per dot).
#pragma once

#include <cstdint>

constexpr int32_t kMemoryDotCount = 25;
extern const char kDotMapName[];

// 1: persistent; 0: temporary (only for this run).
extern uint32_t gDotPersistent[kMemoryDotCount];

void ClearDotMap();
// Reads the map file into gDotPersistent when it exists (its first word is
// skipped whatever it holds; words missing from a short file stay as they were).
void LoadDotMap();
// Writes 45 and the 25 words; 0 or writErr.
int32_t SaveDotMap();
