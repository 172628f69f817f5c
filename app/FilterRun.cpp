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
#include "app/ImageRun.h"
#include "app/MaskImage.h"
#include "app/OutputFile.h"
#include "app/PluginLoader.h"
#include "app/RunFiles.h"
#include "app/ScriptOptions.h"
#include "platform/common/DescriptorExtensionKeys.h"

namespace {

// Paths the plug-in takes through a descriptor hold at most this many bytes.
constexpr size_t kMaxPluginPath = 259;

int32_t DepthOfMode(int32_t mode) {
  if (mode == plugInModeRGB96 || mode == plugInModeGray32) return 32;
  if (mode >= plugInModeGray16) return 16;
  return 8;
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

// The path an extension key of the descriptor ends up with, as the plug-in
// reads it: the last item of the key counts, and only a text that is not
// empty, holds no zero byte and fits 259 bytes is taken. *present tells
// whether the key is there at all.
std::string ExtensionPath(const Descriptor& d, DescriptorKeyID key, bool* present, bool* usable) {
  *present = false;
  *usable = false;
  std::string path;
  for (const DescriptorItem& item : d.items) {
    if (item.key != key) continue;
    *present = true;
    path = item.type == kDescText ? item.text : std::string();
    *usable = item.type == kDescText && !path.empty() && path.find('\0') == std::string::npos &&
              path.size() <= kMaxPluginPath;
  }
  return path;
}

void RemoveItems(Descriptor* d, DescriptorKeyID key) {
  std::vector<DescriptorItem> kept;
  for (const DescriptorItem& item : d->items)
    if (item.key != key) kept.push_back(item);
  d->items = std::move(kept);
}

}  // namespace

int RunFilter(const RunOptions& o, RunReport* report) {
  RunReport local;
  RunReport& rep = report ? *report : local;
  rep = RunReport{};
  auto interrupted = [&] { return o.interrupted && *o.interrupted; };
  auto fail = [&](int code, const std::string& message) {
    // Whatever failed after Ctrl-C failed because of it.
    rep.exitCode = interrupted() ? kExitCancelled : code;
    rep.message = interrupted() ? "interrupted" : message;
    return rep.exitCode;
  };
  // The stages shown, and the rows of the files read and written, where
  // Ctrl-C is also looked at.
  TerminalStatus* status = o.status;
  RunStage current = RunStage::reading;
  auto stage = [&](RunStage s) {
    current = s;
    if (status) status->Stage(s);
    if (o.onStage) o.onStage(s);
  };
  auto rows = [&](RunStage s) {
    return [&, s](int64_t done, int64_t total) {
      if (status && total > 0) status->Fraction(double(done) / double(total));
      PauseForTestsAt(s, o.interrupted);
      return !interrupted();
    };
  };

  // The command itself.
  if (o.inputPath.empty()) return fail(kExitUsage, "no input image given");
  if (o.outputPath.empty()) return fail(kExitUsage, "no output file given (-o OUTPUT)");
  const ImageFileFormat outFormat = FormatFromExtension(o.outputPath);
  if (outFormat == ImageFileFormat::unknown)
    return fail(kExitUsage, o.outputPath + ": unknown output format (use .png, .tif, .tiff or .jpg)");
  if (!o.psdPath.empty() && o.psdPath.size() > kMaxPluginPath)
    return fail(kExitUsage, o.psdPath + ": the path is longer than 259 bytes");
  if (o.psdWidth > 0 && o.psdPath.empty()) return fail(kExitUsage, "--psd-size needs --psd FILE");
  if (o.inBatch && (!o.psdPath.empty() || !o.recordPath.empty()))
    return fail(kExitUsage, "--psd and --record take a single input image");

  // The files the options name, checked before anything is read. The files
  // that the action file played adds are checked again below.
  std::vector<RunFile> reads, writes;
  reads.push_back({o.inputPath, "input image"});
  if (!o.maskPath.empty()) reads.push_back({o.maskPath, "mask"});
  if (!o.replayPath.empty()) reads.push_back({o.replayPath, "action file played"});
  if (!o.presetPath.empty()) reads.push_back({o.presetPath, "preset"});
  writes.push_back({o.outputPath, "output image"});
  if (!o.recordPath.empty()) writes.push_back({o.recordPath, "recorded action"});
  if (!o.psdPath.empty()) writes.push_back({o.psdPath, "PSD file"});
  RunFilesProblem problem;
  if (!CheckRunFiles(reads, writes, &problem)) return fail(problem.exitCode, problem.message);

  // The input files.
  HostImage source;
  std::string why;
  stage(RunStage::reading);
  if (!ReadImageFileWatched(o.inputPath, &source, &why, rows(RunStage::reading)))
    return fail(kExitInput, o.inputPath + ": " + why);
  if (outFormat == ImageFileFormat::jpeg && (source.depth != 8 || source.hasAlpha))
    return fail(kExitUsage, o.outputPath + ": JPEG holds 8-bit images without transparency, not " +
                                DescribeImage(source) + "; use .png or .tif");
  if (!FormatHoldsDepth(outFormat, source.depth))
    return fail(kExitUsage, o.outputPath + ": PNG cannot hold 32-bit float images; use .tif or .tiff");
  HostImage maskImage;
  if (!o.maskPath.empty()) {
    // The mask's kind and size come from its header, before any pixel.
    if (!ReadImageLayout(o.maskPath, &maskImage, &why)) return fail(kExitInput, o.maskPath + ": " + why);
    if (!MaskLayoutFits(maskImage, &why))
      return fail(kExitInput, o.maskPath + ": " + why + ", not " + DescribeImage(maskImage));
    if (maskImage.width != source.width || maskImage.height != source.height)
      return fail(kExitInput, o.maskPath + ": the mask is " + std::to_string(maskImage.width) + " x " +
                                  std::to_string(maskImage.height) + ", the image " +
                                  std::to_string(source.width) + " x " + std::to_string(source.height));
    if (!ReadImageFileWatched(o.maskPath, &maskImage, &why, rows(RunStage::reading)))
      return fail(kExitInput, o.maskPath + ": " + why);
    const std::string described = DescribeImage(maskImage);
    if (!MakeSelectionMask(&maskImage, &why))
      return fail(kExitInput, o.maskPath + ": " + why + ", not " + described);
    if (maskImage.width != source.width || maskImage.height != source.height)
      return fail(kExitInput, o.maskPath + ": the mask changed while it was read");
  }
  if (!o.presetPath.empty()) {
    if (!IsRegularReadableFile(o.presetPath, &why)) return fail(kExitInput, o.presetPath + ": " + why);
    if (o.presetPath.size() > kMaxPluginPath)
      return fail(kExitUsage, o.presetPath + ": the path is longer than 259 bytes");
  }

  if (interrupted()) return fail(kExitCancelled, "interrupted");

  // The plug-in.
  stage(RunStage::preparing);
  std::string pluginPath;
  LoadedPlugin loaded;
  if (o.plugin) {
    pluginPath = o.plugin->path;
  } else {
    if (!FindPlugin(o.pluginPath, &pluginPath, &why)) return fail(kExitPlugin, why);
    if (!LoadPlugin(pluginPath, &loaded, &why)) return fail(kExitPlugin, why);
  }
  const LoadedPlugin& plugin = o.plugin ? *o.plugin : loaded;
  const int16_t mode = o.forceMode >= 0 ? o.forceMode : HostModeOf(source);
  const int16_t filterCase = FilterCaseOf(source, !o.maskPath.empty());
  if (o.forceMode < 0) {
    bool takes = false;
    if (!PluginTakesMode(plugin.info, mode, source.depth, source.hasAlpha, !o.maskPath.empty(),
                         &takes, &why))
      return fail(kExitPlugin, pluginPath + ": cannot evaluate the enabling expression (" + why + ")");
    if (!takes)
      return fail(kExitPlugin, PluginMenuName(plugin) + " does not filter " + ModeDisplayName(mode) +
                                   " images (" + o.inputPath + ")");
    if (plugin.info.hasFilterCases && plugin.info.filterCases[filterCase - 1].inputHandling == 0)
      return fail(kExitPlugin, PluginMenuName(plugin) + " does not filter " + FilterCaseWords(filterCase));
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
    std::string text;
    if (!ReadRegularFile(o.replayPath, &text, &why)) return fail(kExitInput, o.replayPath + ": " + why);
    if (!ParseActionJson(text, terms, &action, &why)) return fail(kExitInput, o.replayPath + ": " + why);
    descriptor = action.descriptor;
    dialog = dialog || action.dialog;
  }
  for (const std::string& s : o.settings)
    if (!ApplySetting(s, dictionary, *terms.event, &descriptor, &why)) return fail(kExitUsage, why);
  // An option takes the place of every item of its key that the action file
  // played brought.
  if (!o.presetPath.empty()) {
    RemoveItems(&descriptor, kPresetPathKey);
    descriptor.Set(TextItem(kPresetPathKey, kDescText, o.presetPath));
  }
  if (!o.psdPath.empty()) {
    RemoveItems(&descriptor, kPsdPathKey);
    descriptor.Set(TextItem(kPsdPathKey, kDescText, o.psdPath));
    if (o.psdWidth > 0 && o.psdHeight > 0)
      descriptor.Set(TextItem(kPsdSizeKey, kDescText,
                              std::to_string(o.psdWidth) + "x" + std::to_string(o.psdHeight)));
  }
  if (o.dice) descriptor.Set(IntegerItem(kDiceSeedKey, int32_t(o.diceSeed)));
  if (o.noDescriptor && !descriptor.items.empty())
    return fail(kExitUsage,
                "--no-descriptor cannot be combined with --set, --replay, --preset, --psd or --dice");

  // The files the descriptor names, whatever put them there: the preset the
  // plug-in reads and the PSD file it writes.
  const std::string fromAction = o.replayPath.empty() ? "" : " (named in " + o.replayPath + ")";
  bool present = false, usable = false;
  const std::string presetPath = ExtensionPath(descriptor, kPresetPathKey, &present, &usable);
  if (present && o.presetPath.empty()) {
    if (!usable)
      return fail(kExitUsage, o.replayPath + ": the preset path is empty, not text or longer than 259 bytes");
    if (!IsRegularReadableFile(presetPath, &why)) return fail(kExitInput, presetPath + ": " + why);
    reads.push_back({presetPath, "preset" + fromAction});
  }
  const std::string psdPath = ExtensionPath(descriptor, kPsdPathKey, &present, &usable);
  if (present && o.psdPath.empty()) {
    if (o.inBatch)
      return fail(kExitUsage, o.replayPath + ": the action names a PSD file (" + psdPath +
                                  "), which a batch would write over for every image");
    if (!usable)
      return fail(kExitUsage, o.replayPath + ": the PSD path is empty, not text or longer than 259 bytes");
    writes.push_back({psdPath, "PSD file" + fromAction});
  }
  // The page keys write web pages and rewrite the settings files of a folder, paths no check of
  // this run covers: only the page commands pass them.
  for (DescriptorKeyID key :
       {kPresetsPageKey, kPresetsFolderKey, kPageColumnsKey, kDotsPageKey, kRefreshFolderKey})
    if (descriptor.Find(key))
      return fail(kExitUsage, o.replayPath + ": the action asks for a web page or a thumbnail "
                                             "refresh (key " + FourCCString(key) +
                                  "); use nuvra presets-page, dots-page or refresh-thumbnails");
  if (!CheckRunFiles(reads, writes, &problem)) return fail(problem.exitCode, problem.message);

  // The plug-in writes the PSD file into a temporary beside it, which takes
  // its place together with the other results once the run has succeeded.
  PendingOutputs results;
  std::string psdTemporary;
  if (present) {
    if (!results.Add(psdPath, &psdTemporary, &why, kMaxPluginPath))
      return fail(kExitOutput, psdPath + ": " + why);
    RemoveItems(&descriptor, kPsdPathKey);
    descriptor.Set(TextItem(kPsdPathKey, kDescText, psdTemporary));
  }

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
  // The plug-in's first report comes once the source and its mip levels
  // are ready: from there on it is rendering.
  setup.onProgress = [&](int32_t done, int32_t total) {
    if (current != RunStage::rendering) stage(RunStage::rendering);
    if (status) status->Fraction(double(done) / double(total));
  };
  if (status) setup.onPoll = [status] { status->Tick(); };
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

  const std::string name = PluginMenuName(plugin);
  SelectorSequence seq;
  RunSelectorSequence(session, dialog, interrupted, &seq);
  rep.selectors = seq.selectors;
  rep.results = seq.results;
  rep.maxSpaceAfterPrepare = seq.maxSpaceAfterPrepare;
  rep.bufferSpaceAfterPrepare = seq.bufferSpaceAfterPrepare;
  // What the session holds as the sequence left it, however it ended.
  rep.counters = session.State().counters;
  rep.liveBuffersAfterFinish = int32_t(session.State().buffers.live.size());
  rep.otherHandlesAfterFinish = session.OtherLiveHandles();
  rep.badHandleCalls = session.State().handles.badCalls;
  rep.badBufferCalls = session.State().buffers.badCalls;
  rep.recordedDescriptor = session.ReturnedDescriptor(&rep.recorded);
  if (seq.end == SequenceEnd::selectorFailed) rep.result = seq.result;
  if (interrupted()) return fail(kExitCancelled, "interrupted");
  if (seq.end == SequenceEnd::selectorFailed) {
    const int code = ExitCodeForResult(seq.result);
    if (code == kExitCancelled)
      return fail(code, "cancelled (" + std::string(SelectorName(seq.failedSelector)) + " answered -128)");
    return fail(code, SequenceFailureWords(name, seq));
  }
  if (seq.end != SequenceEnd::finished) return fail(kExitPluginError, SequenceFailureWords(name, seq));
  // The plug-in says when the preset it was given could not be loaded.
  if (const DescriptorItem* notLoaded = rep.recorded.Find(kPresetNotLoadedKey)) {
    const DescriptorItem* named = descriptor.Find(kPresetPathKey);
    return fail(kExitInput, (named ? named->text : std::string("the preset")) + ": " +
                                notLoaded->text + "; nothing was written");
  }

  // The results, written only now that the run has succeeded, and put in
  // place all together.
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
  if (!psdTemporary.empty()) {
    struct stat st;
    if (stat(psdTemporary.c_str(), &st) != 0 || st.st_size == 0)
      return fail(kExitPluginError, name + " wrote no PSD file (" + psdPath + ")");
  }
  std::string temporary;
  if (!results.Add(o.outputPath, &temporary, &why)) return fail(kExitOutput, o.outputPath + ": " + why);
  stage(RunStage::writing);
  ImageWriteOptions writeOptions;
  writeOptions.jpegQuality = o.jpegQuality;
  if (!WriteImageFileWatched(temporary, outFormat, session.Output(), writeOptions, &why,
                             rows(RunStage::writing)))
    return fail(kExitOutput, o.outputPath + ": " + why);
  if (!o.recordPath.empty()) {
    if (!results.Add(o.recordPath, &temporary, &why)) return fail(kExitOutput, o.recordPath + ": " + why);
    if (!WriteWholeFile(temporary, actionText, &why)) return fail(kExitOutput, o.recordPath + ": " + why);
  }
  if (interrupted()) return fail(kExitCancelled, "interrupted");
  if (!results.CommitAll(&why)) return fail(kExitOutput, why);
  rep.outputWritten = true;
  struct stat written;
  if (stat(o.outputPath.c_str(), &written) == 0) rep.outputBytes = int64_t(written.st_size);
  if (status) status->FileWritten(o.outputPath, session.Output(), rep.outputBytes);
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
