// The settings file: big-endian 32-bit words, a version first (the writer
// writes 45, the reader accepts 1..45), the look of gParams, the centre and
// an optional JPEG thumbnail, in the order of the layout table
// (settings/SettingsLayout.h). The same writer also fills a scripting
// descriptor.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/PluginApi.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStream.h"
#include "settings/SettingsWork.h"

// Read modes.
enum : int {
  kReadIntoParams = 0,    // store the values into gParams
  kReadThumbnailOnly = 1  // read past the values, load only the thumbnail
};

// Results of a read.
enum SettingsReadResult : int {
  kSettingsReadOk = 0,
  kSettingsReadTruncated = 1,   // the file ended early; fields past its end kept their values
  kSettingsReadBadVersion = 2,  // first word missing or outside 1..45; nothing was changed
  kSettingsReadNoFile = 3,      // the file could not be opened or read
};

// The whole file as bytes (SyncIntegerMirrors and settingsVersion 45 on gParams first).
std::vector<uint8_t> EncodeSettings(SettingsWork work, bool withThumbnail);
// Writes the settings to an open file from its start and cuts the file at
// the end of what was written; 0 or writErr. The caller closes the file.
int WriteSettings(SettingsWork work, int fd, bool withThumbnail);
// Descriptor form: writes the keys of the scripting terminology through the
// host's write procs; answers the first error a put returned (all keys are
// still offered).
OSErr WriteSettings(SettingsWork work, const WriteDescriptorProcs* procs,
                    PIWriteDescriptor writer);

// Reads an open file from its start in the given mode and closes it; sets
// *thumbnailRead when a thumbnail was loaded (thumbnailRead may be null).
int ReadSettings(SettingsWork work, int fd, int mode, bool* thumbnailRead);
// The same over any stream (memory or file), without closing anything.
int ReadSettings(SettingsWork work, SettingsIn& in, int mode, bool* thumbnailRead);
// The same into an explicit record (mode 0 stores into *params).
int ReadSettingsInto(SettingsWork work, ParamBlock* params, SettingsIn& in, int mode,
                     bool* thumbnailRead);
