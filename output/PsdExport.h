// The PSD export flow: the size rule, the dialog path (size dialog, save
// dialog, progress window) and the scripted path after the final render.
#pragma once

#include <cstdint>

#include "host/PluginGlobals.h"
#include "settings/ParamBlock.h"
#include "settings/PresetFiles.h"

constexpr int32_t kPsdMinSize = 2;
constexpr int32_t kPsdMaxSize = 30000;
constexpr int32_t kPsdNothingWritten = kDialogCancelled;  // cancelled, or a window was already open

// The size dialog's rule on OK: choice 1 (same size) takes the input's size,
// 2 (same proportions) and 3 (custom) the given size; both sides are then
// clamped to 2..30000. Stores psdSizeChoice, psdWidth and psdHeight and sets
// outputSizeMode to 6, so the offline render takes that size.
void ApplyPsdSize(ParamBlock& params, const IRect& input, int32_t choice, int32_t width,
                  int32_t height);

// The dialog's PSD button: the size dialog, then ChoosePsdFile. False when
// the size dialog was cancelled, already open or is not available.
bool ChoosePsdSize();
// The save dialog, then the progress window that writes the file. 0, or 199
// when nothing was written because a window was already open or the user
// cancelled.
int32_t ChoosePsdFile();

// Reads "WIDTHxHEIGHT" (decimal, 'x' or 'X', each side 1 to 9 digits).
bool ParsePsdSize(const char* text, int32_t* width, int32_t* height);
// A scripted run asks for a PSD file after its final render (the
// descriptor's PSD keys): the path goes into psdTarget, the size choice is
// custom with the given size or the same size as the input.
void RequestPsdAfterRender(const char* path, bool customSize, int32_t width, int32_t height);
// After the final render: when a PSD file was requested, applies the size
// rule and writes the file at psdTarget. Answers 0 when nothing was asked
// for, else WritePsdFile's answer. The request is used up either way.
int32_t WritePsdAfterRender();
// Forgets a request that was not used (a run that ended before its render).
inline void ForgetPsdRequest() {
  if (gGlobals) gGlobals->psdAfterRender = 0;
}
