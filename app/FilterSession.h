// One filter run as a host drives it: the FilterRecord over an image, the
// host's callbacks and memory, the plug-in's data slot, and the selectors
// called one at a time. RunFilter drives a whole run through it; tests use it
// to call selectors individually and look at the record in between.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/Descriptors.h"
#include "app/HostCallbacks.h"
#include "app/HostImage.h"
#include "app/PluginLoader.h"
#include "platform/PluginApi.h"

// The host's own signature.
constexpr uint32_t kNuvraHostSig = FourCC("NUVR");

struct SessionSetup {
  uint32_t hostSig = kNuvraHostSig;
  int16_t imageMode = -1;  // -1: the image's own mode (Gray, RGB, Gray16, RGB48, Gray32, RGB96)
  int32_t maxSpace = 512 << 20;
  char samplingSupport = 1;  // 0 none, 1 integral, 2 fractional
  bool withholdAdvanceState = false;
  bool withholdDisplayPixels = false;
  bool withholdColourServices = false;
  int32_t abortAfter = -1;  // abortProc answers true after this many polls
  const volatile std::sig_atomic_t* interrupted = nullptr;
  // Told of the plug-in's progress reports and of every abort poll and
  // advance (see HostState).
  std::function<void(int32_t done, int32_t total)> onProgress;
  std::function<void()> onPoll;
  // A host with a cancel button of its own (an image editor) is asked here,
  // at every abort poll, whether to stop.
  std::function<bool()> abortQuery;
  // Whether the plug-in is told to use the 32-bit coordinate fields: -1 only
  // for images larger than 30000 pixels a side, 0 never, 1 always.
  int32_t bigCoordinates = -1;
};

// The host image mode of an image (plugInModeRGBColor, plugInModeGray16, ...).
int16_t HostModeOf(const HostImage& image);
// The filter case: 1/2 flat image without/with selection, 4/5 a layer with
// editable transparency without/with selection.
int16_t FilterCaseOf(const HostImage& image, bool haveMask);

class FilterSession {
 public:
  // The images must outlive the session. mask: width x height selection
  // bytes, or null.
  FilterSession(const LoadedPlugin& plugin, const HostImage& source,
                const std::vector<uint8_t>* mask, const SessionSetup& setup);
  ~FilterSession();
  FilterSession(const FilterSession&) = delete;
  FilterSession& operator=(const FilterSession&) = delete;

  // Calls PluginMain with one selector and answers its result.
  int16_t Call(int16_t selector);
  // The host side of one advance (as between Continue calls), and the write
  // back of the last output rectangle.
  OSErr Advance();
  void Flush();
  // Whether the requested rectangles are all empty (the Continue loop ends).
  bool RectanglesEmpty() const;

  // Puts a descriptor into the descriptor parameters (in a new handle), with
  // a play mode (plugInDialogDisplay or plugInDialogDontDisplay).
  void PassDescriptor(const Descriptor& descriptor, int32_t playInfo);
  // Passes no descriptor, only the play mode.
  void PassNoDescriptor(int32_t playInfo);
  // The descriptor the plug-in left in the descriptor parameters; false when
  // there is none or it is not one of the host's.
  bool ReturnedDescriptor(Descriptor* out) const;

  // Pretends the image is width x height in every size field of the record
  // (16- and 32-bit): for selectors that only look at sizes, such as Prepare.
  void FakeImageSize(int32_t width, int32_t height);

  FilterRecord& Record() { return record_; }
  intptr_t& DataSlot() { return data_; }
  HostState& State() { return state_; }
  HostProcTables& Tables() { return tables_; }
  HostImage& Output() { return output_; }
  // Handles besides the parameters, data, descriptor and profile handles.
  int32_t OtherLiveHandles() const;

 private:
  void SetSizes(int32_t width, int32_t height);

  const LoadedPlugin& plugin_;
  FilterRecord record_{};
  HostProcTables tables_;
  HostState state_;
  HostImage output_;
  intptr_t data_ = 0;
};

// Pick-up of the host's selector names for messages ("Prepare").
const char* SelectorName(int16_t selector);
