#include "app/ImageRun.h"

#include "app/EnableExpression.h"
#include "app/ResultCodes.h"

// ---------------------------------------------------------------------------
// The selector sequence
// ---------------------------------------------------------------------------

void RunSelectorSequence(FilterSession& session, bool parameters,
                         const std::function<bool()>& interrupted, SelectorSequence* out) {
  SelectorSequence& seq = *out;
  seq = SelectorSequence{};
  auto call = [&](int16_t selector) {
    const int16_t r = session.Call(selector);
    seq.selectors.push_back(selector);
    seq.results.push_back(r);
    return r;
  };
  auto failed = [&](int16_t selector, int16_t r) {
    seq.end = SequenceEnd::selectorFailed;
    seq.failedSelector = selector;
    seq.result = r;
  };

  int16_t r = 0;
  if (parameters && (r = call(filterSelectorParameters)) != 0)
    return failed(filterSelectorParameters, r);
  if ((r = call(filterSelectorPrepare)) != 0) return failed(filterSelectorPrepare, r);
  seq.maxSpaceAfterPrepare = session.Record().maxSpace;
  seq.bufferSpaceAfterPrepare = session.Record().bufferSpace;
  r = call(filterSelectorStart);
  session.Flush();
  if (r != 0) return failed(filterSelectorStart, r);
  // Continue runs at least once and then as long as the plug-in asks for
  // pixels; before each call the host fills the buffers it asked for.
  int32_t continues = 0;
  do {
    if (interrupted && interrupted()) break;
    if (++continues > kMaxContinueCalls) {
      call(filterSelectorFinish);
      seq.end = SequenceEnd::neverFinished;
      return;
    }
    const OSErr e = session.Advance();
    if (e != 0) {
      call(filterSelectorFinish);
      seq.end = SequenceEnd::advanceFailed;
      seq.result = e;
      return;
    }
    r = call(filterSelectorContinue);
    session.Flush();
    if (r != 0) return failed(filterSelectorContinue, r);
  } while (!session.RectanglesEmpty());
  r = call(filterSelectorFinish);
  session.Flush();
  if (r != 0) failed(filterSelectorFinish, r);
}

std::string PluginMenuName(const LoadedPlugin& plugin) {
  std::string n = plugin.info.name;
  while (!n.empty() && n.back() == '.') n.pop_back();
  return n.empty() ? "the plug-in" : n;
}

std::string SequenceFailureWords(const std::string& name, const SelectorSequence& seq) {
  switch (seq.end) {
    case SequenceEnd::finished: return "";
    case SequenceEnd::neverFinished: return name + " never finished (Continue kept asking for pixels)";
    case SequenceEnd::advanceFailed:
      return "the host could not give " + name + " the pixels it asked for: " +
             ResultWords(seq.result) + " (" + std::to_string(seq.result) + ")";
    case SequenceEnd::selectorFailed: break;
  }
  const char* selector = SelectorName(seq.failedSelector);
  if (ExitCodeForResult(seq.result) == kExitRefused)
    return name + " refused to run (" + selector + " answered " + std::to_string(seq.result) + ")";
  return name + " failed at " + selector + ": " + ResultWords(seq.result) + " (" +
         std::to_string(seq.result) + ")";
}

// ---------------------------------------------------------------------------
// A run over an image in memory
// ---------------------------------------------------------------------------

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

bool PluginTakesImage(const LoadedPlugin& plugin, const HostImage& image, bool selection,
                      std::string* why) {
  const PropertyListInfo& info = plugin.info;
  const int16_t mode = HostModeOf(image);
  bool takes = false;
  std::string error;
  if (!PluginTakesMode(info, mode, image.depth, image.hasAlpha, selection, &takes, &error)) {
    *why = "cannot evaluate the plug-in's enabling expression (" + error + ")";
    return false;
  }
  if (!takes) {
    *why = PluginMenuName(plugin) + " does not filter " + ModeDisplayName(mode) + " images";
    return false;
  }
  const int16_t filterCase = FilterCaseOf(image, selection);
  if (info.hasFilterCases && info.filterCases[filterCase - 1].inputHandling == 0) {
    *why = PluginMenuName(plugin) + " does not filter this kind of layer (filter case " +
           std::to_string(filterCase) + ")";
    return false;
  }
  return true;
}

bool RunFilterOnImage(const ImageRunRequest& q, ImageRunResult* out) {
  ImageRunResult& res = *out;
  res = ImageRunResult{};
  if (!q.plugin || !q.plugin->main || !q.source) {
    res.result = kHostParamErr;
    res.message = "no plug-in or no image to filter";
    return false;
  }
  const std::string name = PluginMenuName(*q.plugin);
  std::string why;
  if (!PluginTakesImage(*q.plugin, *q.source, q.mask != nullptr, &why)) {
    res.refused = true;
    res.message = why;
    return false;
  }

  struct DialogHostRun {
    bool started = false;
    ~DialogHostRun() {
      if (started) StopDialogHost();
    }
  } dialogHostRun;
  if (q.dialog && q.dialogScript != DialogScript::none) {
    DialogHostSetup ds;
    ds.script = q.dialogScript;
    ds.offscreenWhenNoDisplay = true;
    if (!StartDialogHost(ds, &why)) {
      res.message = why;
      return false;
    }
    dialogHostRun.started = true;
  }

  SessionSetup setup = q.setup;
  setup.imageMode = -1;
  FilterSession session(*q.plugin, *q.source, q.mask, setup);
  const int32_t playInfo = q.dialog ? plugInDialogDisplay : plugInDialogDontDisplay;
  if (q.passDescriptor) session.PassDescriptor(q.descriptor, playInfo);
  else session.PassNoDescriptor(playInfo);

  SelectorSequence seq;
  RunSelectorSequence(session, q.dialog, nullptr, &seq);
  res.counters = session.State().counters;
  // What Finish handed back, when the sequence ran through to its Finish.
  if (seq.end == SequenceEnd::finished || seq.failedSelector == filterSelectorFinish)
    res.recordedDescriptor = session.ReturnedDescriptor(&res.recorded);
  switch (seq.end) {
    case SequenceEnd::finished:
      res.output = std::move(session.Output());
      return true;
    case SequenceEnd::neverFinished:
      res.result = kHostParamErr;
      break;
    case SequenceEnd::advanceFailed:
      res.result = seq.result;
      break;
    case SequenceEnd::selectorFailed:
      res.result = seq.result;
      res.failedSelector = seq.failedSelector;
      res.cancelled = seq.result == userCanceledErr;
      res.refused = ExitCodeForResult(seq.result) == kExitRefused;
      break;
  }
  if (res.cancelled)
    res.message = q.dialog ? name + ": the dialog was not accepted; nothing was changed"
                           : name + ": cancelled; nothing was changed";
  else
    res.message = SequenceFailureWords(name, seq);
  return false;
}
