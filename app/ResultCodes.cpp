#include "app/ResultCodes.h"

#include "platform/PluginApi.h"

std::string ResultWords(int16_t code) {
  switch (code) {
    case noErr: return "no error";
    case memFullErr: return "out of memory";
    case filterBadParameters: return "missing parameters";
    case userCanceledErr: return "cancelled";
    case writErr: return "write error";
    case 1: return "refused";
    case 3: return "could not allocate its working buffers";
    case 999: return "could not allocate the source image";
    case kHostParamErr: return "bad argument to a host callback";
    case kHostWrongType: return "wrong descriptor value type";
    case kHostBoundsErr: return "request outside the image";
    case kHostUnsupported: return "host callback not supported";
    case kHostPluginFault: return "the plug-in failed unexpectedly";
    default: return "error " + std::to_string(code);
  }
}

int ExitCodeForResult(int16_t code) {
  if (code == 0) return kExitOk;
  if (code == 1) return kExitRefused;
  if (code == userCanceledErr) return kExitCancelled;
  return kExitPluginError;
}
