// Result codes the host answers the plug-in with, the plug-in's result codes
// in words, and the program's exit codes.
#pragma once

#include <cstdint>
#include <string>

// Errors the host's callbacks answer besides the filter standard's own.
constexpr int16_t kHostParamErr = -50;         // a bad argument (size, handle, plane range)
constexpr int16_t kHostWrongType = -1700;      // a descriptor value read as another type
constexpr int16_t kHostBoundsErr = -1706;      // a request outside the image was refused
constexpr int16_t kHostUnsupported = -30900;   // a callback the host does not offer
constexpr int16_t kHostPluginFault = -32000;   // the plug-in let an exception out of PluginMain

// Exit codes of the nuvra program.
enum ExitCode : int {
  kExitOk = 0,
  kExitInternal = 1,      // a fault inside the host program itself
  kExitUsage = 2,         // bad command line
  kExitInput = 3,         // an input file (image, mask, action, preset) is missing or unreadable
  kExitPlugin = 4,        // the plug-in cannot be found, loaded or used for this image
  kExitRefused = 5,       // the plug-in refused to run (result 1)
  kExitCancelled = 6,     // cancelled or interrupted (result -128, Ctrl-C)
  kExitPluginError = 7,   // any other plug-in result
  kExitOutput = 8,        // the output or the recorded action could not be written
};

// "out of memory" for -108, ...; "error N" for codes without a name.
std::string ResultWords(int16_t code);
// The exit code for a non-zero plug-in result.
int ExitCodeForResult(int16_t code);
