#include "app/ImageRun.h"

#include "app/EnableExpression.h"
#include "app/ResultCodes.h"

namespace {

// Continue is called at most this often before the run is given up.
constexpr int32_t kMaxContinueCalls = 1000000;

std::string MenuName(const LoadedPlugin& plugin) {
  std::string n = plugin.info.name;
  while (!n.empty() && n.back() == '.') n.pop_back();
  return n.empty() ? "the plug-in" : n;
}

}  // namespace

bool PluginTakesImage(const LoadedPlugin& plugin, const HostImage& image, bool selection,
                      std::string* why) {
  const PropertyListInfo& info = plugin.info;
  const int16_t mode = HostModeOf(image);
  bool takes = false;
  if (info.enableInfo.empty()) {
    takes = mode < 16 && (info.supportedModes >> mode & 1);
  } else {
    EnableContext ctx;
    ctx.imageMode = mode;
    ctx.imageDepth = image.depth;
    ctx.hasAlpha = image.hasAlpha;
    ctx.hasSelection = selection;
    std::string error;
    if (!EvaluateEnableExpression(info.enableInfo, ctx, &takes, &error)) {
      *why = "cannot evaluate the plug-in's enabling expression (" + error + ")";
      return false;
    }
  }
  if (!takes) {
    *why = MenuName(plugin) + " does not filter " + ModeDisplayName(mode) + " images";
    return false;
  }
  const int16_t filterCase = FilterCaseOf(image, selection);
  if (info.hasFilterCases && info.filterCases[filterCase - 1].inputHandling == 0) {
    *why = MenuName(plugin) + " does not filter this kind of layer (filter case " +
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
  const std::string name = MenuName(*q.plugin);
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

  auto failed = [&](int16_t selector, int16_t r) {
    res.counters = session.State().counters;
    res.result = r;
    res.failedSelector = selector;
    res.cancelled = r == userCanceledErr;
    res.refused = r == 1;
    if (res.cancelled)
      res.message = q.dialog ? name + ": the dialog was not accepted; nothing was changed"
                             : name + ": cancelled; nothing was changed";
    else if (res.refused)
      res.message = name + " refused to run (" + SelectorName(selector) + " answered 1)";
    else
      res.message = name + " failed at " + SelectorName(selector) + ": " + ResultWords(r) + " (" +
                    std::to_string(r) + ")";
    return false;
  };

  int16_t r = 0;
  if (q.dialog && (r = session.Call(filterSelectorParameters)) != 0)
    return failed(filterSelectorParameters, r);
  if ((r = session.Call(filterSelectorPrepare)) != 0) return failed(filterSelectorPrepare, r);
  r = session.Call(filterSelectorStart);
  session.Flush();
  if (r != 0) return failed(filterSelectorStart, r);
  // Continue runs at least once and then as long as the plug-in asks for
  // pixels; before each call the host fills the buffers it asked for.
  int32_t continues = 0;
  do {
    if (++continues > kMaxContinueCalls) {
      session.Call(filterSelectorFinish);
      res.result = kHostParamErr;
      res.message = name + " never finished (Continue kept asking for pixels)";
      return false;
    }
    OSErr e = session.Advance();
    if (e != 0) {
      session.Call(filterSelectorFinish);
      res.result = e;
      res.message = "the host could not give " + name + " the pixels it asked for: " +
                    ResultWords(e) + " (" + std::to_string(e) + ")";
      return false;
    }
    r = session.Call(filterSelectorContinue);
    session.Flush();
    if (r != 0) return failed(filterSelectorContinue, r);
  } while (!session.RectanglesEmpty());
  r = session.Call(filterSelectorFinish);
  session.Flush();
  res.recordedDescriptor = session.ReturnedDescriptor(&res.recorded);
  res.counters = session.State().counters;
  if (r != 0) return failed(filterSelectorFinish, r);
  res.output = std::move(session.Output());
  return true;
}
