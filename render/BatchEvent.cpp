/*
 * Flags are read and written only under their group's lock, so a signal sent before a wait begins
 * is found by the wait's first test. Waking all of a group's threads lets each recheck its own
 * events and sleep again if none fired.
 */
#include "render/BatchEvent.h"

#include <chrono>

void SignalEvent(BatchEvent* event) {
  std::lock_guard<std::mutex> hold(event->group->lock);
  event->signalled = true;
  // Notified under the lock: the waiter may free the group as soon as it has
  // taken the signal.
  event->group->changed.notify_all();
}

// No notify: clearing a flag cannot end a wait.
void ResetEvent(BatchEvent* event) {
  std::lock_guard<std::mutex> hold(event->group->lock);
  event->signalled = false;
}

void WaitEvent(BatchEvent* event) {
  std::unique_lock<std::mutex> hold(event->group->lock);
  event->group->changed.wait(hold, [event] { return event->signalled; });
  event->signalled = false;
}

namespace {

// The index of the first signalled event, or -1.
int FirstSignalled(BatchEvent* const* events, int count) {
  for (int i = 0; i < count; ++i)
    if (events[i]->signalled) return i;
  return -1;
}

}  // namespace

int WaitAnyEvent(BatchEvent* const* events, int count) {
  if (count <= 0) return -1;
  EventGroup* group = events[0]->group;
  std::unique_lock<std::mutex> hold(group->lock);
  int fired = -1;
  group->changed.wait(hold, [&] { return (fired = FirstSignalled(events, count)) >= 0; });
  // Only the lowest signalled index is taken: with 1 and 3 set, this call answers 1 and the next
  // 3.
  events[fired]->signalled = false;
  return fired;
}

int WaitAnyEventFor(BatchEvent* const* events, int count, int32_t milliseconds) {
  if (count <= 0) return -1;
  EventGroup* group = events[0]->group;
  std::unique_lock<std::mutex> hold(group->lock);
  int fired = -1;
  // Zero or less still tests the flags once, without blocking.
  group->changed.wait_for(hold, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                          [&] { return (fired = FirstSignalled(events, count)) >= 0; });
  if (fired >= 0) events[fired]->signalled = false;
  return fired;
}
