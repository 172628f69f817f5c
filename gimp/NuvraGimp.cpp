// nuvra-gimp: GIMP 2.10 plays the host for Nuvra.8bf. GIMP starts this program
// for each run of the filter; it loads the plug-in with the host library of
// the nuvra program, hands it the drawable (and the selection as its mask),
// drives the selectors over the pixels in memory and writes the result back
// as one undo step.
//
// Procedures:
//   plug-in-nuvra (run-mode, image, drawable, action-file)
//     action-file: an action file as `nuvra apply --record` writes it; empty:
//     the cached settings of the filter's last run. Interactive runs ask for
//     the filter's dialog, as `nuvra apply --dialog` does; "Repeat last"
//     (last values) plays the cached settings without a dialog.
//   plug-in-nuvra-values (run-mode, image, drawable, settings)
//     settings: NAME=VALUE lines, as `nuvra apply --set` takes them.
#include <libgimp/gimp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ActionFile.h"
#include "app/ImageRun.h"
#include "app/PluginLoader.h"
#include "app/ScriptOptions.h"
#include "gimp/DrawablePixels.h"

namespace {

constexpr const char* kProcedure = "plug-in-nuvra";
constexpr const char* kValuesProcedure = "plug-in-nuvra-values";
constexpr const char* kMenuPath = "<Image>/Filters/Light and Shadow";
constexpr const char* kImageTypes = "RGB*, GRAY*";
// A test hook: the abort callback answers "stop" after this many polls, as
// GIMP's cancel would (in a batch run there is no progress bar to cancel).
constexpr const char* kAbortAfterVariable = "NUVRA_GIMP_ABORT_AFTER";
// A test hook: "accept" or "cancel" presses OK or Cancel on the filter's dialog once its first
// preview is shown, as `nuvra apply --dialog-accept` does (a batch has no one to press them).
constexpr const char* kDialogScriptVariable = "NUVRA_GIMP_DIALOG";

gchar* Text(const char* s) { return const_cast<gchar*>(s); }

void Query() {
  static GimpParamDef args[] = {
      {GIMP_PDB_INT32, Text("run-mode"), Text("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
      {GIMP_PDB_IMAGE, Text("image"), Text("Input image")},
      {GIMP_PDB_DRAWABLE, Text("drawable"), Text("Input drawable")},
      {GIMP_PDB_STRING, Text("action-file"),
       Text("An action file as `nuvra apply --record` writes it; empty: the settings of the last run")},
  };
  static GimpParamDef valueArgs[] = {
      {GIMP_PDB_INT32, Text("run-mode"), Text("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
      {GIMP_PDB_IMAGE, Text("image"), Text("Input image")},
      {GIMP_PDB_DRAWABLE, Text("drawable"), Text("Input drawable")},
      {GIMP_PDB_STRING, Text("settings"),
       Text("Scripting values, one NAME=VALUE a line, as `nuvra apply --set` takes them "
            "(\"horizon float=62\", \"glue=screendim\"); empty: the filter's defaults")},
  };
  gimp_install_procedure(kProcedure, "Draws lying water below a horizon line",
                         "Runs the Nuvra 2 filter plug-in (Nuvra.8bf) on the drawable: below a "
                         "horizon line it renders a water surface mirroring the picture above. A "
                         "selection limits the effect.",
                         "Nuvra", "Nuvra", "2026", "Nuvra 2...", kImageTypes, GIMP_PLUGIN,
                         G_N_ELEMENTS(args), 0, args, nullptr);
  gimp_plugin_menu_register(kProcedure, kMenuPath);
  gimp_install_procedure(kValuesProcedure, "Draws lying water, with scripting values",
                         "Runs the Nuvra 2 filter plug-in with the scripting values given as "
                         "NAME=VALUE lines (names of `nuvra info`).",
                         "Nuvra", "Nuvra", "2026", nullptr, kImageTypes, GIMP_PLUGIN,
                         G_N_ELEMENTS(valueArgs), 0, valueArgs, nullptr);
}

// What the caller asked for.
struct Request {
  bool dialog = false;
  bool passDescriptor = false;
  Descriptor descriptor;
};

bool ReadRequest(const std::string& procedure, GimpRunMode mode, const char* text,
                 const LoadedPlugin& plugin, Request* out, std::string* why) {
  Request r;
  r.dialog = mode == GIMP_RUN_INTERACTIVE;
  const std::string value = text ? text : "";
  if (mode == GIMP_RUN_WITH_LAST_VALS || (procedure == kProcedure && value.empty())) {
    *out = r;  // no descriptor: the cached settings
    return true;
  }
  ScriptingDictionary dictionary;
  ActionTerms terms;
  if (!LoadScriptingDictionary(plugin, &dictionary, why)) return false;
  terms.dictionary = &dictionary;
  terms.event = dictionary.FindEvent(plugin.info.terminologyClass, plugin.info.terminologyEvent);
  if (!terms.event) {
    *why = "the plug-in's terminology has no event for its filter";
    return false;
  }
  r.passDescriptor = true;
  if (procedure == kProcedure) {
    // A script's run never opens a dialog, whatever the action file says.
    ActionFile action;
    if (!ReadActionFile(value, terms, &action, why)) return false;
    r.descriptor = action.descriptor;
  } else {
    size_t start = 0;
    while (start < value.size()) {
      size_t end = value.find('\n', start);
      std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? value.size() : end + 1;
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty()) continue;
      if (!ApplySetting(line, dictionary, *terms.event, &r.descriptor, why)) return false;
    }
  }
  *out = r;
  return true;
}

// Writes the filtered pixels as one undo step. The filter has applied the
// selection itself, so GIMP must not blend through it a second time: the
// selection is set aside for the merge and put back inside the same step.
void WriteBack(gint32 image, gint32 drawable, const DrawableLayout& layout, const HostImage& result,
               bool hadSelection) {
  gimp_image_undo_group_start(image);
  gint32 saved = -1;
  if (hadSelection) {
    saved = gimp_selection_save(image);
    gimp_selection_none(image);
  }
  WriteShadow(drawable, layout, result);
  gimp_drawable_merge_shadow(drawable, TRUE);
  gimp_drawable_update(drawable, 0, 0, layout.width, layout.height);
  if (saved != -1) {
    gimp_image_select_item(image, GIMP_CHANNEL_OP_REPLACE, saved);
    gimp_image_remove_channel(image, saved);
  }
  gimp_image_undo_group_end(image);
}

void Run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturn, GimpParam** values) {
  static GimpParam results[2];
  static std::string message;
  *nreturn = 1;
  *values = results;
  results[0].type = GIMP_PDB_STATUS;
  results[0].data.d_status = GIMP_PDB_SUCCESS;
  const std::string procedure = name ? name : "";
  auto fail = [&](GimpPDBStatusType status, const std::string& text, bool tell) {
    message = text;
    results[0].data.d_status = status;
    if (status != GIMP_PDB_CANCEL || !text.empty()) {
      *nreturn = 2;
      results[1].type = GIMP_PDB_STRING;
      results[1].data.d_string = const_cast<gchar*>(message.c_str());
    }
    if (tell && !text.empty()) gimp_message(text.c_str());
  };
  if (nparams < 3 || (procedure != kProcedure && procedure != kValuesProcedure)) {
    fail(GIMP_PDB_CALLING_ERROR, "nuvra-gimp: unknown procedure or too few arguments", false);
    return;
  }
  const GimpRunMode mode = GimpRunMode(param[0].data.d_int32);
  const gint32 image = param[1].data.d_image;
  const gint32 drawable = param[2].data.d_drawable;
  const char* text = nparams >= 4 ? param[3].data.d_string : nullptr;
  const bool interactive = mode == GIMP_RUN_INTERACTIVE;
  if (mode == GIMP_RUN_NONINTERACTIVE && nparams < 4) {
    fail(GIMP_PDB_CALLING_ERROR, procedure + " takes four arguments", false);
    return;
  }
  gegl_init(nullptr, nullptr);

  std::string why, pluginPath;
  LoadedPlugin plugin;
  if (!FindPlugin("", &pluginPath, &why) || !LoadPlugin(pluginPath, &plugin, &why)) {
    fail(GIMP_PDB_EXECUTION_ERROR, "Nuvra 2: " + why, interactive);
    return;
  }
  Request request;
  if (!ReadRequest(procedure, mode, text, plugin, &request, &why)) {
    fail(interactive ? GIMP_PDB_EXECUTION_ERROR : GIMP_PDB_CALLING_ERROR, "Nuvra 2: " + why, interactive);
    return;
  }
  DrawableLayout layout;
  HostImage source;
  // A selection that misses the drawable leaves nothing to do.
  gint x = 0, y = 0, w = 0, h = 0;
  if (!gimp_drawable_mask_intersect(drawable, &x, &y, &w, &h)) return;
  if (!DescribeDrawable(image, drawable, &layout, &why) ||
      !ReadDrawable(image, drawable, layout, &source, &why)) {
    fail(GIMP_PDB_EXECUTION_ERROR, "Nuvra 2: " + why, interactive);
    return;
  }
  std::vector<uint8_t> mask;
  const bool hasMask = ReadSelectionMask(image, layout, &mask);

  ImageRunRequest run;
  run.plugin = &plugin;
  run.source = &source;
  run.mask = hasMask ? &mask : nullptr;
  run.dialog = request.dialog;
  run.passDescriptor = request.passDescriptor;
  run.descriptor = request.descriptor;
  if (const char* n = std::getenv(kAbortAfterVariable)) run.setup.abortAfter = std::atoi(n);
  if (const char* d = std::getenv(kDialogScriptVariable)) {
    if (std::string(d) == "accept") run.dialogScript = DialogScript::accept;
    if (std::string(d) == "cancel") run.dialogScript = DialogScript::cancel;
  }
  run.setup.onProgress = [](int32_t done, int32_t total) {
    if (total > 0) gimp_progress_update(double(done) / double(total));
  };
  gimp_progress_init("Nuvra 2");
  ImageRunResult result;
  const bool ok = RunFilterOnImage(run, &result);
  gimp_progress_end();
  if (!ok) {
    if (result.cancelled && request.dialog && result.counters.displayPixelsCalls == 0) {
      // The dialog never showed a preview: it could not be opened here.
      fail(GIMP_PDB_CANCEL,
           "Nuvra 2: the filter's dialog was not accepted (it could not be opened in this "
           "session); the image is unchanged.",
           interactive);
    } else if (result.cancelled) {
      // A cancelled dialog needs no word; a render stopped under a script
      // is said in GIMP's messages, as the script may not look at the status.
      fail(GIMP_PDB_CANCEL, request.dialog ? "" : result.message, !request.dialog);
    } else {
      fail(GIMP_PDB_EXECUTION_ERROR, result.message, interactive);
    }
    return;
  }
  WriteBack(image, drawable, layout, result.output, hasMask);
  if (interactive) gimp_displays_flush();
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()
