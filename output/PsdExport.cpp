#include "output/PsdExport.h"

#include <cstring>

#include "host/PluginMain.h"
#include "output/PsdProgress.h"
#include "output/PsdWriter.h"

namespace {
int32_t Clamp(int32_t v) { return v < kPsdMinSize ? kPsdMinSize : (v > kPsdMaxSize ? kPsdMaxSize : v); }
}  // namespace

void ApplyPsdSize(ParamBlock& params, const IRect& input, int32_t choice, int32_t width,
                  int32_t height) {
  if (choice == 1) {
    width = input.right - input.left;
    height = input.bottom - input.top;
  } else if (choice != 2) {
    choice = 3;
  }
  params.psdWidth = Clamp(width);
  params.psdHeight = Clamp(height);
  params.psdSizeChoice = choice;
  params.outputSizeMode = 6;
}

bool ChoosePsdSize() {
  if (!gGlobals || !gParams || !gPsdDialogs.runSizeDialog) return false;
  if (gPsdDialogs.runSizeDialog(gGlobals) != 1) return false;
  gParams->outputSizeMode = 6;
  ChoosePsdFile();
  return true;
}

int32_t ChoosePsdFile() {
  if (!gGlobals || !gParams || !gGlobals->workingBlock || !gPsdDialogs.choosePsdPath)
    return kPsdNothingWritten;
  char path[kPathBytes] = "Nuvra result.psd";
  if (!gPsdDialogs.choosePsdPath(path, gParams->psdPath)) return kPsdNothingWritten;
  PsdFileRecord record{};
  std::memcpy(record.path, path, sizeof path);
  record.path[sizeof record.path - 1] = 0;
  std::memcpy(gParams->psdTarget, &record, sizeof record);
  if (!gPsdDialogs.runProgressWindow) return kPsdNothingWritten;
  gGlobals->workingBlock->pendingOutput = gParams->psdTarget;
  const bool ran = gPsdDialogs.runProgressWindow();
  gGlobals->workingBlock->pendingOutput = nullptr;
  return ran ? 0 : kPsdNothingWritten;
}

namespace {
// Up to nine decimal digits; answers the position after them, or null.
const char* ReadDigits(const char* p, int32_t* value) {
  int32_t v = 0, n = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++n) {
    if (n == 9) return nullptr;
    v = v * 10 + (*p - '0');
  }
  if (n == 0) return nullptr;
  *value = v;
  return p;
}
}  // namespace

bool ParsePsdSize(const char* text, int32_t* width, int32_t* height) {
  if (!text) return false;
  int32_t w = 0, h = 0;
  const char* p = ReadDigits(text, &w);
  if (!p || (*p != 'x' && *p != 'X')) return false;
  p = ReadDigits(p + 1, &h);
  if (!p || *p) return false;
  *width = w;
  *height = h;
  return true;
}

void RequestPsdAfterRender(const char* path, bool customSize, int32_t width, int32_t height) {
  if (!gGlobals || !gParams || !path || !path[0]) return;
  const size_t length = std::strlen(path);
  if (length >= sizeof(PsdFileRecord::path)) return;
  PsdFileRecord record{};
  std::memcpy(record.path, path, length);
  std::memcpy(gParams->psdTarget, &record, sizeof record);
  gParams->psdSizeChoice = customSize ? 3 : 1;
  if (customSize) {
    gParams->psdWidth = width;
    gParams->psdHeight = height;
  }
  gGlobals->psdAfterRender = 1;
}

int32_t WritePsdAfterRender() {
  if (!gGlobals || !gParams || !gGlobals->psdAfterRender) return 0;
  gGlobals->psdAfterRender = 0;
  ApplyPsdSize(*gParams, gGlobals->offlineRect, gParams->psdSizeChoice, gParams->psdWidth,
               gParams->psdHeight);
  PsdFileRecord record;
  std::memcpy(&record, gParams->psdTarget, sizeof record);
  return WritePsdFile(record);
}
