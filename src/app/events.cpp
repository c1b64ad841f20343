/*
 * Keeps listeners under handles that count up from 1 and are never reused. emit copies the current
 * listeners under the lock, then calls each one outside it.
 */
#include "app/events.h"

#include <vector>

namespace kestrova::app {

void EventHub::emit(const std::string& name, const OrderedJson& payload) {
  std::vector<Listener> current;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, listener] : listeners_) current.push_back(listener);
  }
  // Listeners are called without the lock, so one may subscribe or unsubscribe; a listener removed
  // meanwhile can still get this event.
  for (const auto& listener : current) listener(name, payload);
}

uint64_t EventHub::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.emplace(next_, std::move(listener));
  return next_++;
}

void EventHub::unsubscribe(uint64_t handle) {
  std::lock_guard lock(mutex_);
  listeners_.erase(handle);
}

}  // namespace kestrova::app
