// A whole filter run over image files, as `nuvra apply` does it: read the
// input (and mask), load and check the plug-in, build the scripting
// descriptor, drive Parameters (when a dialog is wanted), Prepare, Start,
// Continue until the rectangles are empty and Finish, then write the output
// (and the recorded action) only when everything succeeded.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/Descriptors.h"
#include "app/DialogHost.h"
#include "app/HostCallbacks.h"
#include "app/PluginLoader.h"
#include "app/ResultCodes.h"
#include "app/TerminalStatus.h"

struct RunOptions {
  std::string pluginPath;  // empty: search (see FindPlugin)
  std::string inputPath, outputPath, maskPath;
  bool dialog = false;
  // Where the run shows its stages and progress, or null. The caller
  // begins the file on it (TerminalStatus::BeginFile).
  TerminalStatus* status = nullptr;
  // Told of every stage the run enters (reading, preparing, rendering,
  // writing), or empty.
  std::function<void(RunStage)> onStage;
  // A plug-in loaded already (a batch loads it once for all its files);
  // null: the run finds and loads it (pluginPath).
  const LoadedPlugin* plugin = nullptr;
  // One file of a batch: a PSD file or a recorded action, which would be
  // the same file for every image, is refused.
  bool inBatch = false;
  uint32_t hostSig = 0;       // 0: the host's own signature
  int16_t forceMode = -1;     // present the image in this mode, skipping the plug-in's mode check
  bool withholdAdvanceState = false;
  bool withholdDisplayPixels = false;
  bool withholdColourServices = false;  // the plug-in then uses its own colour dialog
  // The dialog: scripted through (see DialogScript), the picture's path for
  // DialogScript::shot, and the screen's device pixel ratio.
  DialogScript dialogScript = DialogScript::none;
  std::string shotPath;
  int32_t dialogScale = 1;
  bool noDescriptor = false;  // pass no descriptor (the plug-in falls back on its cached settings)
  char samplingSupport = 1;
  int32_t maxSpace = 512 << 20;
  std::vector<std::string> settings;  // "NAME=VALUE"
  std::string replayPath, recordPath;
  std::string presetPath;
  std::string psdPath;
  int32_t psdWidth = 0, psdHeight = 0;
  bool dice = false;       // random settings drawn after the others (see kDiceSeedKey)
  uint32_t diceSeed = 0;
  int jpegQuality = 92;  // of a JPEG output, 1..100 (kDefaultJpegQuality)
  int32_t abortAfter = -1;
  int32_t bigCoordinates = -1;  // see SessionSetup
  const volatile std::sig_atomic_t* interrupted = nullptr;
};

struct RunReport {
  int exitCode = kExitOk;
  std::string message;  // one line, when the run failed
  std::vector<int16_t> selectors, results;  // the selectors called, in order, and their answers
  int16_t result = 0;                       // the failing answer
  int32_t maxSpaceAfterPrepare = 0;
  int32_t bufferSpaceAfterPrepare = 0;
  bool descriptorPassed = false;
  Descriptor passed;    // the descriptor played
  int32_t playInfo = 0;
  bool recordedDescriptor = false;
  Descriptor recorded;  // the descriptor Finish handed back
  HostCounters counters;
  int32_t liveBuffersAfterFinish = 0;
  int32_t otherHandlesAfterFinish = 0;  // handles the plug-in left besides its own two
  int32_t badHandleCalls = 0, badBufferCalls = 0;
  bool outputWritten = false;
  int64_t outputBytes = 0;  // the size of the output image file written
};

// Runs the filter; answers the exit code (also in report->exitCode).
int RunFilter(const RunOptions& options, RunReport* report);

// The text `nuvra info` prints for a plug-in; false (with the message in
// *text) when the plug-in cannot be found or loaded.
bool DescribePlugin(const std::string& pluginPath, std::string* text, int* exitCode);
