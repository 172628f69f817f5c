// The plug-in's entry point and the process-wide values of one host call.
#pragma once

#include <cstdint>

#include "platform/PluginApi.h"

// Set at the top of every call and valid until it returns.
extern FilterRecord* gFilterRecord;  // an AboutRecord for About
extern intptr_t* gData;              // the host's data slot: the PluginGlobals handle
extern int16_t* gResult;             // the result the host reads after the call
extern void* gModule;                // the plug-in's own module
extern SPBasicSuite* gBasicSuite;

// The entry point behind the exported PluginMain.
void NuvraPluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

void LockHandles();
void UnlockHandles();
void CreateHandles();

// The filter's own result codes, beside the host interface's (noErr,
// userCanceledErr, memFullErr, writErr, filterBadParameters).
enum : int16_t {
  kStartRefused = 1,       // Start refused: no advanceState, or a multichannel image
  kNoWorkingBuffers = 3,   // the working buffers could not be allocated
  kNoSourceImage = 999,    // the source image could not be laid out
};

// Sets the filter's result (the host's result word), when there is one.
void SetResult(int16_t code);
int16_t GetResult();
