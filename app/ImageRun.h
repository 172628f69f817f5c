// One filter run over an image held in memory, for hosts other than the
// command line (the GIMP bridge): the pixels come from the caller and the
// filtered pixels go back to it, with the selector sequence `nuvra apply`
// drives (Parameters when a dialog is wanted, Prepare, Start, Continue until
// the rectangles are empty, Finish). Nothing is read from or written to image
// files here.
#pragma once

#include <cstdint>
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

// Whether the plug-in's property list (its enabling expression, or its mode
// bits) lets it run on this image; false with the reason.
bool PluginTakesImage(const LoadedPlugin& plugin, const HostImage& image, bool selection,
                      std::string* why);

// Runs the filter; true when every selector succeeded (result->output holds
// the filtered pixels).
bool RunFilterOnImage(const ImageRunRequest& request, ImageRunResult* result);
