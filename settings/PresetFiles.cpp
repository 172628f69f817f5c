#include "settings/PresetFiles.h"

#include <unistd.h>

#include <cstring>

#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"

namespace {

PresetDialogProc gPresetDialog = nullptr;

void CopyText(char* to, size_t capacity, const char* from, size_t n) {
  if (n >= capacity) n = capacity - 1;
  std::memcpy(to, from, n);
  to[n] = 0;
}

// name = the file's name, presetPath = its folder with the trailing '/'.
void RememberPath(const char* path) {
  if (!gParams || !path) return;
  const char* slash = std::strrchr(path, '/');
  const char* file = slash ? slash + 1 : path;
  const size_t fileLength = std::strlen(file);
  if (fileLength < sizeof gParams->name) CopyText(gParams->name, sizeof gParams->name, file, fileLength);
  const size_t folderLength = size_t(file - path);
  if (folderLength < sizeof gParams->presetPath)
    CopyText(gParams->presetPath, sizeof gParams->presetPath, path, folderLength);
}

// The dialog's answer with a usable path (NUL inside the buffer).
bool RunDialog(PluginGlobals* globals, PresetDialogRequest* request) {
  if (!gPresetDialog) return false;
  request->chosenPath[0] = 0;
  if (gPresetDialog(globals, request) != kPresetDialogConfirmed) return false;
  return request->chosenPath[0] &&
         std::memchr(request->chosenPath, 0, sizeof request->chosenPath) != nullptr;
}

}  // namespace

void SetPresetDialogProc(PresetDialogProc proc) { gPresetDialog = proc; }

int32_t SavePreset(PluginGlobals* globals, const char* path) {
  if (!gParams || !path) return writErr;
  RememberPath(path);
  const int fd = OpenUserFile(path, true);
  if (fd < 0) return writErr;
  const int result = WriteSettings(globals, fd, true);
  close(fd);
  return result == 0 ? 0 : writErr;
}

int32_t SavePreset(PluginGlobals* globals) {
  if (!gParams) return 199;
  char defaultName[260];
  const size_t n = strnlen(gParams->name, sizeof gParams->name - 1);
  CopyText(defaultName, sizeof defaultName, gParams->name, n);
  if (char* dot = std::strrchr(defaultName, '.')) *dot = 0;
  PresetDialogRequest request{};
  request.save = true;
  request.defaultName = defaultName;
  request.startFolder = gParams->presetPath;
  if (!RunDialog(globals, &request)) return 199;
  return SavePreset(globals, request.chosenPath);
}

int32_t LoadPreset(PluginGlobals* globals, const char* path) {
  if (!gParams || !path) return kSettingsReadNoFile;
  RememberPath(path);
  SetDefaultLook();
  const int fd = OpenUserFile(path, false);
  if (fd < 0) return kSettingsReadNoFile;
  return ReadSettings(globals, fd, kReadIntoParams, nullptr);
}

bool LoadPreset(PluginGlobals* globals) {
  if (!gParams) return false;
  PresetDialogRequest request{};
  request.save = false;
  request.defaultName = "";
  request.startFolder = gParams->presetPath;
  if (!RunDialog(globals, &request)) return false;
  LoadPreset(globals, request.chosenPath);
  return true;
}

int32_t LoadPresetFile(const char* path) { return LoadPreset(gGlobals, path); }
