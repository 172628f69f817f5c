// The callbacks the host hands the plug-in in its FilterRecord: advancing the
// pixel buffers, progress, abort, pixel display, handles, buffers and the
// scripting descriptor suites. The callbacks carry no context argument, so
// they work on the one active host state, gHost, set while the plug-in runs.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/Descriptors.h"
#include "app/HostImage.h"
#include "app/HostMemory.h"
#include "platform/PluginApi.h"

// What the callbacks saw during a run, for reports and tests.
struct HostCounters {
  int32_t advanceCalls = 0;
  int32_t displayPixelsCalls = 0;
  int32_t progressCalls = 0;
  int32_t abortCalls = 0;
  int32_t lastProgressDone = 0, lastProgressTotal = 0;
  std::vector<VRect> inRequests;  // every non-empty input rectangle asked for (the first 4096)
  std::vector<int32_t> inRates;   // and its input rate
};

// An open descriptor reader or writer.
struct DescriptorReadSession {
  Descriptor descriptor;
  size_t next = 0;
  const DescriptorItem* current = nullptr;
};
struct DescriptorWriteSession {
  Descriptor descriptor;
};

struct HostState {
  FilterRecord* record = nullptr;
  const HostImage* source = nullptr;
  HostImage* output = nullptr;
  const std::vector<uint8_t>* mask = nullptr;  // width x height selection bytes, or null

  HandleTable handles;
  BufferTable buffers;

  // The buffers of the last advance, and the output rectangle still to be
  // written back into the image.
  std::vector<uint8_t> inBuffer, outBuffer, maskBuffer;
  bool outputPending = false;
  VRect pendingRect{};
  int16_t pendingLoPlane = 0, pendingHiPlane = -1;

  HostCounters counters;
  int32_t abortAfter = -1;  // abortProc answers true once it has been polled more often
  const volatile std::sig_atomic_t* interrupted = nullptr;
  // Whoever shows the run: told of every progress report (done of total,
  // total > 0) and of every abort poll and advance, where the time shown
  // can be brought up to date. Empty when nobody shows it.
  std::function<void(int32_t done, int32_t total)> onProgress;
  std::function<void()> onPoll;
  // A host with a cancel button of its own (an image editor) is asked here,
  // at every abort poll, whether to stop.
  std::function<bool()> abortQuery;

  std::unordered_set<DescriptorReadSession*> readers;
  std::unordered_set<DescriptorWriteSession*> writers;

  HostState() = default;
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;
  ~HostState();
};

extern HostState* gHost;

// The callback tables and records a FilterRecord points at, owned by a run.
struct HostProcTables {
  HandleProcs handleProcs{};
  BufferProcs bufferProcs{};
  ReadDescriptorProcs readProcs{};
  WriteDescriptorProcs writeProcs{};
  PIDescriptorParameters descriptorParameters{};
  PlatformData platformData{};
  BigDocumentStruct bigDocument{};
};

// Fills every table with the host's procedures.
void FillHostProcTables(HostProcTables& t);
// Points the record's callbacks and tables at the host's.
void InstallHostCallbacks(FilterRecord& r, HostProcTables& t);

// The host side of advanceState: writes the previous output rectangle back
// into the image and fills the buffers of the requested rectangles. Also
// used by the Continue loop.
OSErr HostAdvanceState();
// Writes the pending output rectangle back into the image.
void FlushPendingOutput();
// The requested rectangles in 32-bit form (the 32-bit fields when the
// plug-in uses them).
VRect RequestedInRect(const FilterRecord& r);
VRect RequestedOutRect(const FilterRecord& r);
VRect RequestedMaskRect(const FilterRecord& r);

// The callbacks themselves, for tests that call them directly.
OSErr HostAdvanceStateProc();
Boolean HostAbortProc();
void HostProgressProc(int32 done, int32 total);
OSErr HostDisplayPixelsProc(const PSPixelMap* source, const VRect* srcRect, int32 dstRow,
                            int32 dstCol, void* platformContext);
OSErr HostColorServicesProc(ColorServicesInfo* info);
