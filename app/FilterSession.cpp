/*
 * Builds the record a plug-in sees for one image and carries each selector to the plug-in's entry
 * point. The constructor fills the callback tables first and the record after them. Call, Advance
 * and Flush each make state_ the active gHost while they run, because the callbacks look for their
 * state only there. What the plug-in renders waits in a request buffer and reaches output_ at the
 * next advance, so the last rectangle needs Flush.
 */
#include "app/FilterSession.h"

#include <algorithm>

#include "app/ResultCodes.h"

// Plane counts other than 1 count as RGB, and depths other than 16 and 32 as 8-bit.
int16_t HostModeOf(const HostImage& image) {
  bool gray = image.colorPlanes == 1;
  switch (image.depth) {
    case 16: return gray ? plugInModeGray16 : plugInModeRGB48;
    case 32: return gray ? plugInModeGray32 : plugInModeRGB96;
    default: return gray ? plugInModeGrayScale : plugInModeRGBColor;
  }
}

int16_t FilterCaseOf(const HostImage& image, bool haveMask) {
  if (image.hasAlpha)
    return haveMask ? filterCaseEditableTransparencyWithSelection
                    : filterCaseEditableTransparencyNoSelection;
  return haveMask ? filterCaseFlatImageWithSelection : filterCaseFlatImageNoSelection;
}

const char* SelectorName(int16_t selector) {
  switch (selector) {
    case filterSelectorAbout: return "About";
    case filterSelectorParameters: return "Parameters";
    case filterSelectorPrepare: return "Prepare";
    case filterSelectorStart: return "Start";
    case filterSelectorContinue: return "Continue";
    case filterSelectorFinish: return "Finish";
    default: return "unknown selector";
  }
}

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a plain 16-bit cast would give -25536.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// Runs host code with this session's state as the active one.
struct ActiveHost {
  // The state active before, put back on exit so that a session used inside another one's call
  // leaves the outer one active.
  HostState* previous;
  explicit ActiveHost(HostState* s) : previous(gHost) { gHost = s; }
  ~ActiveHost() { gHost = previous; }
};

}  // namespace

FilterSession::FilterSession(const LoadedPlugin& plugin, const HostImage& source,
                             const std::vector<uint8_t>* mask, const SessionSetup& setup)
    : plugin_(plugin) {
  output_ = source;  // pixels the plug-in does not write keep the source's values
  state_.record = &record_;
  state_.source = &source;
  state_.output = &output_;
  state_.mask = mask;
  state_.buffers.budget = setup.maxSpace;
  state_.abortAfter = setup.abortAfter;
  state_.interrupted = setup.interrupted;
  state_.onProgress = setup.onProgress;
  state_.onPoll = setup.onPoll;
  state_.abortQuery = setup.abortQuery;

  // Resets bigDocument and descriptorParameters, so it has to run before SetSizes and the lines at
  // the end that write into them.
  FillHostProcTables(tables_);
  FilterRecord& r = record_;
  InstallHostCallbacks(r, tables_);
  // Withheld callbacks are nulled only now, since InstallHostCallbacks has just set all of them.
  if (setup.withholdAdvanceState) r.advanceState = nullptr;
  if (setup.withholdDisplayPixels) r.displayPixels = nullptr;
  if (setup.withholdColourServices) r.colorServices = nullptr;

  const int32_t planes = ImagePlanes(source);
  r.planes = int16_t(planes);
  SetSizes(source.width, source.height);
  r.background = {65535, 65535, 65535};
  r.foreground = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    r.backColor[i] = 255;
    r.foreColor[i] = 0;
  }
  r.maxSpace = setup.maxSpace;
  r.inLoPlane = r.outLoPlane = 0;
  // Plane bounds are inclusive: an image of 4 planes starts with 0..3.
  r.inHiPlane = r.outHiPlane = int16_t(planes - 1);
  r.haveMask = mask != nullptr;
  r.autoMask = true;
  r.hostSig = setup.hostSig;
  r.imageMode = setup.imageMode >= 0 ? setup.imageMode : HostModeOf(source);
  r.depth = source.depth;
  r.imageHRes = r.imageVRes = 72 << 16;
  r.filterCase = FilterCaseOf(source, mask != nullptr);
  r.dummyPlaneValue = -1;
  r.supportsPadding = true;
  // -1 repeats the edge pixels beyond the image (kPadReplicate in HostCallbacks.cpp).
  r.inputPadding = r.outputPadding = r.maskPadding = -1;
  r.samplingSupport = setup.samplingSupport;
  r.inputRate = r.maskRate = 65536;
  r.inLayerPlanes = r.outLayerPlanes = int16_t(source.colorPlanes);
  r.inTransparencyMask = r.outTransparencyMask = source.hasAlpha ? 1 : 0;
  // Covers a whole pixel for now; HostAdvanceState sets it again from the planes requested.
  r.inColumnBytes = r.outColumnBytes = int32_t(PixelBytes(source));
  r.inPlaneBytes = r.outPlaneBytes = ElementBytes(source.depth);
  if (!source.iccProfile.empty()) {
    r.iCCprofileData = state_.handles.FromBytes(source.iccProfile.data(), source.iccProfile.size());
    // Without a handle the size and the flag are both 0, so the plug-in is not told of a profile
    // it cannot read.
    r.iCCprofileSize = r.iCCprofileData ? int32_t(source.iccProfile.size()) : 0;
    r.canUseICCProfiles = r.iCCprofileData ? 1 : 0;
  }
  const bool big = source.width > 30000 || source.height > 30000;
  tables_.bigDocument.PluginUsing32BitCoordinates =
      setup.bigCoordinates > 0 || (setup.bigCoordinates < 0 && big) ? 1 : 0;
  tables_.descriptorParameters.playInfo = plugInDialogDisplay;
  tables_.descriptorParameters.recordInfo = plugInDialogOptional;
}

FilterSession::~FilterSession() = default;

void FilterSession::SetSizes(int32_t width, int32_t height) {
  FilterRecord& r = record_;
  // Points and rectangles put the vertical value first. At a width of 40000 the 16-bit fields hold
  // 32767 and the 32-bit ones the true 40000.
  r.imageSize = {Clamp16(height), Clamp16(width)};
  r.wholeSize = r.imageSize;
  r.filterRect = {0, 0, Clamp16(height), Clamp16(width)};
  r.floatCoord = {0, 0};
  BigDocumentStruct& b = tables_.bigDocument;
  b.imageSize32 = {height, width};
  b.wholeSize32 = {height, width};
  b.filterRect32 = {0, 0, height, width};
  b.floatCoord32 = {0, 0};
}

// Only the record changes: the images keep their real size, and HostAdvanceState still checks
// requests against that.
void FilterSession::FakeImageSize(int32_t width, int32_t height) { SetSizes(width, height); }

// data_ goes in by address, so what the plug-in stores there under one selector is there again at
// the next.
int16_t FilterSession::Call(int16_t selector) {
  ActiveHost active(&state_);
  int16_t result = 0;
  void* record = &record_;
  AboutRecord about{&tables_.platformData, nullptr, nullptr};
  // About gets its own small record instead of the FilterRecord, so it sees no image.
  if (selector == filterSelectorAbout) record = &about;
  try {
    plugin_.main(selector, record, &data_, &result);
  } catch (...) {
    // Replaces whatever result the plug-in had set before it threw.
    result = kHostPluginFault;
  }
  return result;
}

// Goes past HostAdvanceStateProc, so the host's own advances are not counted in advanceCalls and
// do not trigger onPoll.
OSErr FilterSession::Advance() {
  ActiveHost active(&state_);
  return HostAdvanceState();
}

void FilterSession::Flush() {
  ActiveHost active(&state_);
  FlushPendingOutput();
}

bool FilterSession::RectanglesEmpty() const {
  auto empty = [](const VRect& r) { return r.bottom <= r.top || r.right <= r.left; };
  // The mask rectangle counts only when there is a selection; otherwise a leftover one would keep
  // the Continue loop going.
  return empty(RequestedInRect(record_)) && empty(RequestedOutRect(record_)) &&
         (!record_.haveMask || empty(RequestedMaskRect(record_)));
}

void FilterSession::PassDescriptor(const Descriptor& descriptor, int32_t playInfo) {
  PIDescriptorParameters& p = tables_.descriptorParameters;
  Handle old = reinterpret_cast<Handle>(p.descriptor);
  // The previous descriptor's handle is given up here, so a copy of it the plug-in kept must not
  // be used after this call.
  if (old) state_.handles.Dispose(old);
  std::vector<uint8_t> bytes = SerializeDescriptor(descriptor);
  p.descriptor = reinterpret_cast<PIDescriptorHandle>(state_.handles.FromBytes(bytes.data(), bytes.size()));
  p.playInfo = playInfo;
}

void FilterSession::PassNoDescriptor(int32_t playInfo) {
  PIDescriptorParameters& p = tables_.descriptorParameters;
  Handle old = reinterpret_cast<Handle>(p.descriptor);
  if (old) state_.handles.Dispose(old);
  p.descriptor = nullptr;
  p.playInfo = playInfo;
}

bool FilterSession::ReturnedDescriptor(Descriptor* out) const {
  Handle h = reinterpret_cast<Handle>(tables_.descriptorParameters.descriptor);
  // The plug-in can leave any value in this field, so it is looked up among the live handles
  // before anything is read through it.
  auto it = state_.handles.live.find(h);
  if (!h || it == state_.handles.live.end()) return false;
  return DeserializeDescriptor(it->second->data, size_t(it->second->size), out);
}

int32_t FilterSession::OtherLiveHandles() const {
  int32_t n = 0;
  Handle known[] = {record_.parameters, reinterpret_cast<Handle>(data_),
                    reinterpret_cast<Handle>(tables_.descriptorParameters.descriptor),
                    record_.iCCprofileData};
  for (const auto& [h, b] : state_.handles.live) {
    bool isKnown = false;
    // Null entries are skipped. data_ is whatever the plug-in stored; if that is not a live
    // handle, it matches nothing here.
    for (Handle k : known) isKnown = isKnown || (k && k == h);
    if (!isKnown) ++n;
  }
  return n;
}
