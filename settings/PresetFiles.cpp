#include "settings/PresetFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
bool RunDialog(SettingsWork work, PresetDialogRequest* request) {
  if (!gPresetDialog) return false;
  request->chosenPath[0] = 0;
  if (gPresetDialog(work.globals, request) != kPresetDialogConfirmed) return false;
  return request->chosenPath[0] &&
         std::memchr(request->chosenPath, 0, sizeof request->chosenPath) != nullptr;
}

}  // namespace

void SetPresetDialogProc(PresetDialogProc proc) { gPresetDialog = proc; }

int32_t SavePreset(SettingsWork work, const char* path) {
  if (!gParams || !path) return writErr;
  RememberPath(path);
  const int fd = OpenUserFile(path, true);
  if (fd < 0) return writErr;
  const int result = WriteSettings(work, fd, true);
  close(fd);
  return result == 0 ? 0 : writErr;
}

int32_t SavePreset(SettingsWork work) {
  if (!gParams) return kDialogCancelled;
  char defaultName[kPathBytes];
  const size_t n = strnlen(gParams->name, sizeof gParams->name - 1);
  CopyText(defaultName, sizeof defaultName, gParams->name, n);
  if (char* dot = std::strrchr(defaultName, '.')) *dot = 0;
  PresetDialogRequest request{};
  request.save = true;
  request.defaultName = defaultName;
  request.startFolder = gParams->presetPath;
  if (!RunDialog(work, &request)) return kDialogCancelled;
  return SavePreset(work, request.chosenPath);
}

int32_t LoadPreset(SettingsWork work, const char* path) {
  return LoadPreset(work, path, nullptr, 0);
}

int32_t LoadPreset(SettingsWork work, const char* path, char* reason, size_t capacity) {
  auto say = [&](const char* format, auto... values) {
    if (reason && capacity) std::snprintf(reason, capacity, format, values...);
  };
  say("%s", "");
  if (!gParams || !path) {
    say("%s", "cannot be read (no settings record)");
    return kSettingsReadNoFile;
  }
  RememberPath(path);
  SetDefaultLook();
  errno = 0;
  const int fd = OpenUserFile(path, false);
  if (fd < 0) {
    say("cannot be opened (%s)", errno ? std::strerror(errno) : "not a regular file");
    return kSettingsReadNoFile;
  }
  // The first word, for the reason of a refused file (the reader takes the
  // file from its start, whatever was read here).
  uint8_t first[4];
  const ssize_t got = pread(fd, first, sizeof first, 0);
  const int32_t result = ReadSettings(work, fd, kReadIntoParams, nullptr);
  if (result == kSettingsReadBadVersion) {
    if (got < ssize_t(sizeof first)) {
      say("is not a settings file (%s)", got <= 0 ? "it is empty" : "it is shorter than 4 bytes");
    } else {
      const int32_t version = int32_t(uint32_t(first[0]) << 24 | uint32_t(first[1]) << 16 |
                                      uint32_t(first[2]) << 8 | first[3]);
      // Small numbers read best in decimal, other words (an image's
      // signature) in hexadecimal.
      if (version >= 0 && version < 1000000)
        say("is not a settings file (it begins with %d, not a version from 1 to %d)", version,
            kSettingsVersion);
      else
        say("is not a settings file (it begins with 0x%08x, not a version from 1 to %d)",
            uint32_t(version), kSettingsVersion);
    }
  } else if (result == kSettingsReadNoFile) {
    say("%s", "cannot be read");
  }
  return result;
}

bool LoadPreset(SettingsWork work) {
  if (!gParams) return false;
  PresetDialogRequest request{};
  request.save = false;
  request.defaultName = "";
  request.startFolder = gParams->presetPath;
  if (!RunDialog(work, &request)) return false;
  LoadPreset(work, request.chosenPath);
  return true;
}
