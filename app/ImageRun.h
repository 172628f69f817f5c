// One filter run over an image held in memory, for hosts other than the
// command line (the GIMP bridge): the pixels come from the caller and the
// filtered pixels go back to it. Nothing is read from or written to image
// files here.
//
// Beneath it, the selector sequence every run of the host program drives,
// this one and `nuvra apply`'s over files (app/FilterRun.h): Parameters when a
// dialog is wanted, Prepare, Start, Continue until the rectangles are empty,
// Finish.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/Descriptors.h"
#include "app/DialogHost.h"
#include "app/FilterSession.h"
#include "app/HostImage.h"
#include "app/PluginLoader.h"

struct ImageRunRequest {
  const LoadedPlugin* plugin = nullptr;
  const HostImage* source = nullptr;
  const std::vector<uint8_t>* mask = nullptr;  // width x height selection bytes, or null
  // The dialog is asked for as `nuvra apply --dialog` does: Parameters first,
  // and the play mode "display".
  bool dialog = false;
  // A dialog worked by script (OK or Cancel once its first preview is shown), as
  // `nuvra apply --dialog-accept` does; none: a person works it.
  DialogScript dialogScript = DialogScript::none;
  // False: no descriptor at all, so the plug-in falls back on the cached
  // settings of its last run.
  bool passDescriptor = true;
  Descriptor descriptor;
  SessionSetup setup;  // the image mode is taken from the image
};

struct ImageRunResult {
  int16_t result = 0;          // the plug-in's failing answer (0: success)
  int16_t failedSelector = -1;
  bool cancelled = false;      // result -128: the dialog was not accepted or the render aborted
  bool refused = false;        // result 1, or the image is of a kind the plug-in does not take
  std::string message;         // one line, when the run failed
  HostImage output;            // the filtered image (valid when the run succeeded)
  bool recordedDescriptor = false;
  Descriptor recorded;         // what Finish handed back
  HostCounters counters;       // what the callbacks saw (displayPixels: a preview was shown)
};

// ---------------------------------------------------------------------------
// The selector sequence
// ---------------------------------------------------------------------------

// Continue is called at most this often before the run is given up.
constexpr int32_t kMaxContinueCalls = 1000000;

// How a sequence ended.
enum class SequenceEnd : uint8_t {
  finished,        // every selector answered 0
  selectorFailed,  // failedSelector answered result (a failing Finish included)
  advanceFailed,   // the host could not give the pixels asked for (result: its error)
  neverFinished,   // Continue kept asking for pixels past kMaxContinueCalls
};

struct SelectorSequence {
  SequenceEnd end = SequenceEnd::finished;
  int16_t failedSelector = -1;
  int16_t result = 0;
  std::vector<int16_t> selectors, results;  // the selectors called, in order, and their answers
  // The plug-in's answers to the memory fields, read after a successful Prepare.
  int32_t maxSpaceAfterPrepare = 0;
  int32_t bufferSpaceAfterPrepare = 0;
};

// Drives the sequence over the session, with Parameters first when
// `parameters`. The output is written back after Start, each Continue and
// Finish. Once Start has succeeded, Finish is always called, also when an
// advance fails, Continue never stops asking, or `interrupted` (asked before
// each Continue, when given) answers true, which ends the Continue loop.
void RunSelectorSequence(FilterSession& session, bool parameters,
                         const std::function<bool()>& interrupted, SelectorSequence* sequence);

// The plug-in's menu name without its trailing dots ("Nuvra 2"), for messages.
std::string PluginMenuName(const LoadedPlugin& plugin);
// One line for a sequence that did not finish: "NAME failed at Start: out of
// memory (-108)", "NAME refused to run (Start answered 1)", or what went wrong
// between the calls. A cancel (-128) reads as a failure here; callers say it in
// words of their own.
std::string SequenceFailureWords(const std::string& pluginName, const SelectorSequence& sequence);

// ---------------------------------------------------------------------------
// A run over an image in memory
// ---------------------------------------------------------------------------

// Whether the plug-in's property list lets it run on an image of this mode,
// depth, transparency and selection (its enabling expression when it has one,
// else its mode bits); false with the error when the expression cannot be
// evaluated.
bool PluginTakesMode(const PropertyListInfo& info, int32_t mode, int32_t depth, bool alpha,
                     bool selection, bool* takes, std::string* error);

// Whether the plug-in's property list (its enabling expression, or its mode
// bits) lets it run on this image; false with the reason.
bool PluginTakesImage(const LoadedPlugin& plugin, const HostImage& image, bool selection,
                      std::string* why);

// Runs the filter; true when every selector succeeded (result->output holds
// the filtered pixels).
bool RunFilterOnImage(const ImageRunRequest& request, ImageRunResult* result);
