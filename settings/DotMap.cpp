#include "settings/DotMap.h"

#include <unistd.h>

#include "platform/PluginApi.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsStream.h"

const char kDotMapName[] = "Nuvra memdot map 2";
uint32_t gDotPersistent[kMemoryDotCount];

void ClearDotMap() {
  for (uint32_t& d : gDotPersistent) d = 0;
}

void LoadDotMap() {
  const int fd = OpenStoreFile(kDotMapName, false);
  if (fd < 0) return;
  SettingsIn in = SettingsIn::FromFile(fd);
  uint32_t w;
  if (in.Word(&w))
    for (uint32_t& d : gDotPersistent)
      if (!in.Word(&d)) break;
  close(fd);
}

int32_t SaveDotMap() {
  SettingsOut out;
  out.Int(45);
  for (uint32_t d : gDotPersistent) out.Word(d);
  const int fd = OpenStoreFile(kDotMapName, true);
  if (fd < 0) return writErr;
  const int result = WriteWholeFile(fd, out.bytes);
  close(fd);
  return result;
}
