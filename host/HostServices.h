// What the filter asks of its host: rectangle accessors over the 16- and
// 32-bit coordinate forms, the pixel request, buffers, progress and abort.
#pragma once

#include <cstdint>

#include "imaging/IRect.h"
#include "platform/PluginApi.h"

IRect GetFilterRect();
IRect GetInRect();
IRect GetOutRect();
IRect GetMaskRect();
void SetInRect(const IRect& r);
void SetOutRect(const IRect& r);
void SetMaskRect(const IRect& r);
VPoint GetFloatCoord();

// Prepares the FilterRecord for one advance over a rectangle in working
// coordinates; the caller then calls AdvanceHostState.
void RequestHostRect(IRect r);
// Calls the host's advanceState (or answers an error when there is none).
OSErr AdvanceHostState();

// Buffer wrappers; AllocateHostBuffer answers -108 when the host's buffer
// callbacks are unusable.
bool HostBuffersUsable();
OSErr AllocateHostBuffer(int32_t size, BufferID* id);
void* LockHostBuffer(BufferID id, bool moveHigh);
void UnlockHostBuffer(BufferID id);
void FreeHostBuffer(BufferID id);
// Unlocks and frees through the host when there is an id, else frees the
// process memory the pointer came from (allocated with calloc).
void ReleaseBuffer(void* pointer, BufferID id);

// Progress and abort of a final render.
void HostProgress(int32_t done, int32_t total);
bool HostAbort();

// Runs a dialog from the plug-in's resources and answers its result, or -1
// when it cannot be created.
using DialogProc = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int32_t ShowModalDialog(void* module, const char* templateName, void* owner, DialogProc proc,
                        intptr_t parameter);

bool IsPaintShopPro();
