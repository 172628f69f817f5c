// The per-user private folder of the settings stores: created with mode 0700
// and used only while it is a real directory owned by the user with no
// access for others. On this system it lies under $XDG_RUNTIME_DIR, else
// under the cache directory ($XDG_CACHE_HOME or ~/.cache); NUVRA_SETTINGS_DIR
// or SetSettingsFolder names the folder itself instead (tests).
#pragma once

#include <string>

// The folder's name inside the runtime or cache directory.
extern const char kSettingsFolderName[];

// Names a folder to use instead of the default (null restores the default).
void SetSettingsFolder(const char* path);
// The folder path (without a trailing '/'), created when missing; empty when
// no usable private folder exists.
std::string SettingsFolderPath();

// Opens a store file inside the folder, never following a symbolic link and
// only when it is a regular file. Writing creates a missing file (mode 0600)
// and does not truncate an existing one (writers cut it at their end).
// Answers the descriptor, or -1.
int OpenStoreFile(const char* name, bool forWriting);
// The full path of a store file, or empty without a usable folder.
std::string StoreFilePath(const char* name);

// Opens a file the user named (a preset) for reading or writing; only
// regular files are taken. Answers the descriptor, or -1.
int OpenUserFile(const char* path, bool forWriting);
