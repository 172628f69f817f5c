#include "render/BatchEvent.h"

void SignalEvent(BatchEvent* event) {
  std::lock_guard<std::mutex> hold(event->group->lock);
  event->signalled = true;
  // Notified under the lock: the waiter may free the group as soon as it has
  // taken the signal.
  event->group->changed.notify_all();
}

void ResetEvent(BatchEvent* event) {
  std::lock_guard<std::mutex> hold(event->group->lock);
  event->signalled = false;
}

void WaitEvent(BatchEvent* event) {
  std::unique_lock<std::mutex> hold(event->group->lock);
  event->group->changed.wait(hold, [event] { return event->signalled; });
  event->signalled = false;
}

int WaitAnyEvent(BatchEvent* const* events, int count) {
  if (count <= 0) return -1;
  EventGroup* group = events[0]->group;
  std::unique_lock<std::mutex> hold(group->lock);
  int fired = -1;
  group->changed.wait(hold, [&] {
    for (int i = 0; i < count; ++i) {
      if (events[i]->signalled) {
        fired = i;
        return true;
      }
    }
    return false;
  });
  events[fired]->signalled = false;
  return fired;
}
