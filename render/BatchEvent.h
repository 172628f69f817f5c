// Auto-reset events for the batch slots. A signalled event stays signalled
// until one wait takes it. Events of one group share a lock and a condition,
// so a thread can wait for any of them at once (the done events of a batch).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

struct EventGroup {
  std::mutex lock;
  std::condition_variable changed;
};

struct BatchEvent {
  EventGroup* group = nullptr;
  bool signalled = false;
};

void SignalEvent(BatchEvent* event);
void ResetEvent(BatchEvent* event);
// Waits (no time-out) until the event is signalled and takes the signal.
void WaitEvent(BatchEvent* event);
// Waits until any of the events, which must share one group, is signalled;
// takes that signal and answers the event's index.
int WaitAnyEvent(BatchEvent* const* events, int count);
// The same, giving up after `milliseconds`: answers -1 when none was
// signalled by then.
int WaitAnyEventFor(BatchEvent* const* events, int count, int32_t milliseconds);
