#include "app/FilterRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>

#include "app/ActionFile.h"
#include "app/EnableExpression.h"
#include "app/FilterSession.h"
#include "app/ImageIo.h"
#include "app/MaskImage.h"
#include "app/OutputFile.h"
#include "app/PluginLoader.h"
#include "app/ScriptOptions.h"
#include "host/ScriptParamsExtensions.h"

namespace {

// Continue is called at most this often before the run is given up.
constexpr int32_t kMaxContinueCalls = 1000000;
// Paths the plug-in takes through a descriptor hold at most this many bytes.
constexpr size_t kMaxPluginPath = 259;

// The plug-in's menu name without its trailing dots ("Nuvra 2").
std::string PluginName(const LoadedPlugin& plugin) {
  std::string n = plugin.info.name;
  while (!n.empty() && n.back() == '.') n.pop_back();
  return n.empty() ? "the plug-in" : n;
}

int32_t DepthOfMode(int32_t mode) {
  if (mode == plugInModeRGB96 || mode == plugInModeGray32) return 32;
  if (mode >= plugInModeGray16) return 16;
  return 8;
}

// Whether the plug-in's property list lets it run on an image of this mode.
bool PluginTakesMode(const PropertyListInfo& info, int32_t mode, int32_t depth, bool alpha,
                     bool selection, bool* takes, std::string* error) {
  if (info.enableInfo.empty()) {
    *takes = mode < 16 && (info.supportedModes >> mode & 1);
    return true;
  }
  EnableContext ctx;
  ctx.imageMode = mode;
  ctx.imageDepth = depth;
  ctx.hasAlpha = alpha;
  ctx.hasSelection = selection;
  return EvaluateEnableExpression(info.enableInfo, ctx, takes, error);
}

const char* FilterCaseWords(int16_t c) {
  switch (c) {
    case filterCaseFlatImageNoSelection: return "flat images";
    case filterCaseFlatImageWithSelection: return "flat images with a selection";
    case filterCaseEditableTransparencyNoSelection: return "images with transparency";
    case filterCaseEditableTransparencyWithSelection: return "images with transparency and a selection";
    default: return "this kind of image";
  }
}

bool IsReadableFile(const std::string& path, std::string* why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = "no such file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "not a file";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = "cannot open";
    return false;
  }
  std::fclose(f);
  return true;
}

}  // namespace

int RunFilter(const RunOptions& o, RunReport* report) {
  RunReport local;
  RunReport& rep = report ? *report : local;
  rep = RunReport{};
  auto fail = [&](int code, const std::string& message) {
    rep.exitCode = code;
    rep.message = message;
    return code;
  };

  // The command itself.
  if (o.inputPath.empty()) return fail(kExitUsage, "no input image given");
  if (o.outputPath.empty()) return fail(kExitUsage, "no output file given (-o OUTPUT)");
  const ImageFileFormat outFormat = FormatFromExtension(o.outputPath);
  if (outFormat == ImageFileFormat::unknown)
    return fail(kExitUsage, o.outputPath + ": unknown output format (use .png, .tif or .tiff)");
  if (SameFile(o.outputPath, o.inputPath) || (!o.maskPath.empty() && SameFile(o.outputPath, o.maskPath)))
    return fail(kExitUsage, o.outputPath + ": the output would replace an input file");
  if (!o.recordPath.empty() &&
      (o.recordPath == o.outputPath || SameFile(o.recordPath, o.inputPath) || SameFile(o.recordPath, o.outputPath) ||
       (!o.maskPath.empty() && SameFile(o.recordPath, o.maskPath))))
    return fail(kExitUsage, o.recordPath + ": the recorded action would replace an image file");
  if (!o.psdPath.empty()) {
    if (o.psdPath.size() > kMaxPluginPath)
      return fail(kExitUsage, o.psdPath + ": the path is longer than 259 bytes");
    if (o.psdPath == o.outputPath || SameFile(o.psdPath, o.inputPath) ||
        (!o.maskPath.empty() && SameFile(o.psdPath, o.maskPath)))
      return fail(kExitUsage, o.psdPath + ": the PSD file would replace another file of the run");
  }
  if (o.psdWidth > 0 && o.psdPath.empty()) return fail(kExitUsage, "--psd-size needs --psd FILE");
  // A folder the results cannot go to is found before the run, not after it.
  for (const std::string* out : {&o.outputPath, &o.recordPath, &o.psdPath}) {
    if (out->empty()) continue;
    std::string folder = FolderOf(*out);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
      return fail(kExitOutput, *out + ": cannot write into " + folder + ": " + std::strerror(errno));
  }

  // The input files.
  HostImage source;
  std::string why;
  if (!ReadImageFile(o.inputPath, &source, &why)) return fail(kExitInput, o.inputPath + ": " + why);
  if (!FormatHoldsDepth(outFormat, source.depth))
    return fail(kExitUsage, o.outputPath + ": PNG cannot hold 32-bit float images; use .tif or .tiff");
  HostImage maskImage;
  if (!o.maskPath.empty()) {
    if (!ReadImageFile(o.maskPath, &maskImage, &why)) return fail(kExitInput, o.maskPath + ": " + why);
    const std::string described = DescribeImage(maskImage);
    if (!MakeSelectionMask(&maskImage, &why))
      return fail(kExitInput, o.maskPath + ": " + why + ", not " + described);
    if (maskImage.width != source.width || maskImage.height != source.height)
      return fail(kExitInput, o.maskPath + ": the mask is " + std::to_string(maskImage.width) + " x " +
                                  std::to_string(maskImage.height) + ", the image " +
                                  std::to_string(source.width) + " x " + std::to_string(source.height));
  }
  if (!o.presetPath.empty()) {
    if (!IsReadableFile(o.presetPath, &why)) return fail(kExitInput, o.presetPath + ": " + why);
    if (o.presetPath.size() > kMaxPluginPath)
      return fail(kExitUsage, o.presetPath + ": the path is longer than 259 bytes");
  }

  // The plug-in.
  std::string pluginPath;
  if (!FindPlugin(o.pluginPath, &pluginPath, &why)) return fail(kExitPlugin, why);
  LoadedPlugin plugin;
  if (!LoadPlugin(pluginPath, &plugin, &why)) return fail(kExitPlugin, why);
  const int16_t mode = o.forceMode >= 0 ? o.forceMode : HostModeOf(source);
  const int16_t filterCase = FilterCaseOf(source, !o.maskPath.empty());
  if (o.forceMode < 0) {
    bool takes = false;
    if (!PluginTakesMode(plugin.info, mode, source.depth, source.hasAlpha, !o.maskPath.empty(),
                         &takes, &why))
      return fail(kExitPlugin, pluginPath + ": cannot evaluate the enabling expression (" + why + ")");
    if (!takes)
      return fail(kExitPlugin, PluginName(plugin) + " does not filter " + ModeDisplayName(mode) +
                                   " images (" + o.inputPath + ")");
    if (plugin.info.hasFilterCases && plugin.info.filterCases[filterCase - 1].inputHandling == 0)
      return fail(kExitPlugin, PluginName(plugin) + " does not filter " + FilterCaseWords(filterCase));
  }

  // The scripting descriptor.
  ScriptingDictionary dictionary;
  ActionTerms terms;
  bool needTerms = !o.settings.empty() || !o.replayPath.empty();
  if (needTerms || !o.recordPath.empty()) {
    if (LoadScriptingDictionary(plugin, &dictionary, &why)) {
      terms.dictionary = &dictionary;
      terms.event = dictionary.FindEvent(plugin.info.terminologyClass, plugin.info.terminologyEvent);
    } else if (needTerms) {
      return fail(kExitPlugin, why);
    }
  }
  Descriptor descriptor;
  bool dialog = o.dialog;
  if (!o.replayPath.empty()) {
    ActionFile action;
    if (!ReadActionFile(o.replayPath, terms, &action, &why)) return fail(kExitInput, why);
    descriptor = action.descriptor;
    dialog = dialog || action.dialog;
  }
  for (const std::string& s : o.settings)
    if (!ApplySetting(s, dictionary, *terms.event, &descriptor, &why)) return fail(kExitUsage, why);
  if (!o.presetPath.empty()) descriptor.Set(TextItem(kPresetPathKey, kDescText, o.presetPath));
  if (!o.psdPath.empty()) {
    descriptor.Set(TextItem(kPsdPathKey, kDescText, o.psdPath));
    if (o.psdWidth > 0 && o.psdHeight > 0)
      descriptor.Set(TextItem(kPsdSizeKey, kDescText,
                              std::to_string(o.psdWidth) + "x" + std::to_string(o.psdHeight)));
  }
  if (o.noDescriptor && !descriptor.items.empty())
    return fail(kExitUsage, "--no-descriptor cannot be combined with --set, --replay, --preset or --psd");

  // The dialog's application and display, when the dialog is to be shown.
  const bool paintShopPro = o.hostSig == FourCC("PSP8") || o.hostSig == FourCC("PSP9");
  struct DialogHostRun {
    ~DialogHostRun() { StopDialogHost(); }
  } dialogHostRun;
  if ((dialog || paintShopPro) && (o.dialog || o.dialogScript != DialogScript::none)) {
    DialogHostSetup ds;
    ds.script = o.dialogScript;
    ds.shotPath = o.shotPath;
    ds.scale = o.dialogScale;
    ds.offscreenWhenNoDisplay = o.dialogScript == DialogScript::shot;
    if (!StartDialogHost(ds, &why)) return fail(kExitPlugin, why);
  }

  // The run.
  SessionSetup setup;
  setup.hostSig = o.hostSig ? o.hostSig : kNuvraHostSig;
  setup.imageMode = mode;
  setup.maxSpace = o.maxSpace;
  setup.samplingSupport = o.samplingSupport;
  setup.withholdAdvanceState = o.withholdAdvanceState;
  setup.withholdDisplayPixels = o.withholdDisplayPixels;
  setup.withholdColourServices = o.withholdColourServices;
  setup.abortAfter = o.abortAfter;
  setup.interrupted = o.interrupted;
  setup.showProgress = o.showProgress;
  setup.bigCoordinates = o.bigCoordinates;
  FilterSession session(plugin, source, o.maskPath.empty() ? nullptr : &maskImage.pixels, setup);
  rep.playInfo = dialog ? plugInDialogDisplay : plugInDialogDontDisplay;
  if (o.noDescriptor) {
    session.PassNoDescriptor(rep.playInfo);
  } else {
    session.PassDescriptor(descriptor, rep.playInfo);
    rep.descriptorPassed = true;
    rep.passed = descriptor;
  }

  const std::string name = PluginName(plugin);
  auto interrupted = [&] { return o.interrupted && *o.interrupted; };
  auto call = [&](int16_t selector) {
    int16_t r = session.Call(selector);
    rep.selectors.push_back(selector);
    rep.results.push_back(r);
    return r;
  };
  auto selectorFailed = [&](int16_t selector, int16_t r) {
    rep.result = r;
    int code = ExitCodeForResult(r);
    if (code == kExitRefused)
      return fail(code, name + " refused to run (" + SelectorName(selector) + " answered 1)");
    if (code == kExitCancelled)
      return fail(code, interrupted() ? std::string("interrupted")
                                      : "cancelled (" + std::string(SelectorName(selector)) + " answered -128)");
    return fail(code, name + " failed at " + SelectorName(selector) + ": " + ResultWords(r) + " (" +
                          std::to_string(r) + ")");
  };
  auto collect = [&] {
    rep.counters = session.State().counters;
    rep.liveBuffersAfterFinish = int32_t(session.State().buffers.live.size());
    rep.otherHandlesAfterFinish = session.OtherLiveHandles();
    rep.badHandleCalls = session.State().handles.badCalls;
    rep.badBufferCalls = session.State().buffers.badCalls;
    rep.recordedDescriptor = session.ReturnedDescriptor(&rep.recorded);
  };

  int16_t r = 0;
  if (dialog && (r = call(filterSelectorParameters)) != 0) return selectorFailed(filterSelectorParameters, r);
  if ((r = call(filterSelectorPrepare)) != 0) return selectorFailed(filterSelectorPrepare, r);
  rep.maxSpaceAfterPrepare = session.Record().maxSpace;
  rep.bufferSpaceAfterPrepare = session.Record().bufferSpace;
  r = call(filterSelectorStart);
  session.Flush();
  if (r != 0) {
    collect();
    return selectorFailed(filterSelectorStart, r);
  }
  // Continue runs at least once and then as long as the plug-in asks for
  // pixels; before each call the host fills the buffers it asked for.
  int32_t continues = 0;
  do {
    if (interrupted()) break;
    if (++continues > kMaxContinueCalls) {
      call(filterSelectorFinish);
      collect();
      return fail(kExitPluginError, name + " never finished (Continue kept asking for pixels)");
    }
    OSErr e = session.Advance();
    if (e != 0) {
      call(filterSelectorFinish);
      collect();
      return fail(kExitPluginError, "the host could not give " + name + " the pixels it asked for: " +
                                        ResultWords(e) + " (" + std::to_string(e) + ")");
    }
    r = call(filterSelectorContinue);
    session.Flush();
    if (r != 0) {
      collect();
      return selectorFailed(filterSelectorContinue, r);
    }
  } while (!session.RectanglesEmpty());
  r = call(filterSelectorFinish);
  session.Flush();
  collect();
  if (interrupted()) return fail(kExitCancelled, "interrupted");
  if (r != 0) return selectorFailed(filterSelectorFinish, r);

  // The results, written only now that the run has succeeded.
  std::string actionText;
  if (!o.recordPath.empty()) {
    if (!rep.recordedDescriptor)
      return fail(kExitPluginError, name + " handed back no descriptor to record");
    ActionFile action;
    action.event = plugin.info.terminologyEvent;
    action.pluginName = plugin.info.name;
    action.dialog = dialog;
    action.descriptor = rep.recorded;
    actionText = WriteActionJson(action, terms);
  }
  std::string temporary;
  if (!CreateTemporaryBeside(o.outputPath, &temporary, &why)) return fail(kExitOutput, o.outputPath + ": " + why);
  if (!WriteImageFile(temporary, outFormat, session.Output(), &why)) {
    DiscardTemporary(temporary);
    return fail(kExitOutput, o.outputPath + ": " + why);
  }
  if (!CommitTemporary(temporary, o.outputPath, &why)) return fail(kExitOutput, o.outputPath + ": " + why);
  rep.outputWritten = true;
  if (!o.recordPath.empty() && !WriteFileSafely(o.recordPath, actionText, &why))
    return fail(kExitOutput, o.recordPath + ": " + why);
  rep.exitCode = kExitOk;
  return kExitOk;
}

bool DescribePlugin(const std::string& pluginPathOption, std::string* text, int* exitCode) {
  std::string path, why;
  LoadedPlugin plugin;
  if (!FindPlugin(pluginPathOption, &path, &why) || !LoadPlugin(path, &plugin, &why)) {
    *text = why;
    *exitCode = kExitPlugin;
    return false;
  }
  const PropertyListInfo& i = plugin.info;
  std::string t;
  auto line = [&](const char* label, const std::string& value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "  %-14s", label);
    t += buf + value + "\n";
  };
  t += "Plug-in " + path + "\n";
  line("kind:", FourCCString(i.kind) + (i.kind == FourCC("8BFM") ? " (filter)" : ""));
  line("name:", i.name);
  line("category:", i.category);
  line("version:", std::to_string(i.versionMajor) + "." + std::to_string(i.versionMinor));
  line("entry point:", i.entryPoint);
  std::string modes;
  for (int m = 0; m < 16; ++m)
    if (i.supportedModes >> m & 1) modes += (modes.empty() ? "" : ", ") + std::string(ModeDisplayName(m));
  line("modes:", modes.empty() ? "none" : modes);
  if (!i.enableInfo.empty()) {
    std::string enabled;
    bool ok = true;
    for (int m = 0; m <= plugInModeGray32 && ok; ++m) {
      bool takes = false;
      ok = PluginTakesMode(i, m, DepthOfMode(m), false, false, &takes, &why);
      if (takes) enabled += (enabled.empty() ? "" : ", ") + std::string(ModeDisplayName(m));
    }
    line("enabled for:", ok ? enabled : "(cannot evaluate: " + why + ")");
    line("enabling:", i.enableInfo);
  }
  if (i.terminologyEvent)
    line("scripting:", "event " + FourCCString(i.terminologyEvent) + ", class " +
                           FourCCString(i.terminologyClass) + ", terminology " +
                           std::to_string(i.terminologyId) + ", scope \"" + i.terminologyScope + "\"");

  ScriptingDictionary d;
  if (LoadScriptingDictionary(plugin, &d, &why)) {
    const DictionaryEvent* e = d.FindEvent(i.terminologyClass, i.terminologyEvent);
    t += "\nScripting parameters of \"" + e->name + "\" (" + e->description +
         "), for --set NAME=VALUE:\n";
    std::vector<uint32_t> enumsUsed;
    for (const DictionaryParameter& p : e->parameters) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "  %s  %-20s %s\n", KeyText(p.key).c_str(), p.name.c_str(),
                    ParameterTypeWords(p, d).c_str());
      t += buf;
      if (d.FindEnumeration(p.type)) enumsUsed.push_back(p.type);
    }
    for (uint32_t id : enumsUsed) {
      const DictionaryEnumeration* en = d.FindEnumeration(id);
      t += "\nValues of " + KeyText(id) + " (a name or a key):\n";
      for (size_t k = 0; k < en->items.size(); ++k) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "  %s %-18s", KeyText(en->items[k].key).c_str(),
                      en->items[k].name.c_str());
        t += buf;
        if (k % 3 == 2 || k + 1 == en->items.size()) {
          while (!t.empty() && t.back() == ' ') t.pop_back();
          t += "\n";
        }
      }
    }
  } else {
    t += "\n(no scripting terminology: " + why + ")\n";
  }
  *text = t;
  *exitCode = kExitOk;
  return true;
}
