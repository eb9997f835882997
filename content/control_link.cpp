// Uses of a host control counted per thread, and the wait for them when it goes.
#include "content/control_link.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "ui/main_thread_calls.h"

namespace leafmark::content {

// Taken under the link's lock, while the control is certainly alive.
TControlUse::TControlUse(TControlRef link, IFlashPlayerControlBase* control) noexcept
    : link_(std::move(link)), control_(control), thread_(std::this_thread::get_id()) {}

// The moved-from use keeps a null control_, so its destructor does nothing and only this one ends
// the use.
TControlUse::TControlUse(TControlUse&& other) noexcept
    : link_(std::move(other.link_)), control_(std::move(other.control_)), thread_(other.thread_) {}

TControlUse::~TControlUse() {
  if (!control_) return;
  // Ends the use under the thread recorded at creation, which is the entry Use pushed, even if
  // this runs on another thread.
  link_->EndUse(thread_);
  control_ = nullptr;
}

TControlUse TControlLink::Use(const TControlRef& link) {
  if (!link) return {};
  std::lock_guard guard(link->lock_);
  if (!link->control_) return {};
  // Pushed under the same lock as the check. Either Detach sees this use and waits for it, or this
  // call sees a null control and returns an empty use.
  link->users_.push_back(std::this_thread::get_id());
  return TControlUse(link, link->control_);
}

void TControlLink::EndUse(std::thread::id thread) noexcept {
  {
    std::lock_guard guard(lock_);
    const auto found = std::find(users_.begin(), users_.end(), thread);
    // Erases only one entry, so a thread with nested uses keeps the others.
    if (found != users_.end()) users_.erase(found);
  }
  left_.notify_all();
}

bool TControlLink::OthersInside(std::thread::id self) const noexcept {
  return std::any_of(users_.begin(), users_.end(),
                     [&](std::thread::id user) { return user != self; });
}

void TControlLink::Detach() noexcept {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock guard(lock_);
  // Cleared before waiting, so new uses come back empty while the running ones drain.
  control_ = nullptr;
  ui::WaitServingMainThread(guard, left_, [&] { return !OthersInside(self); });
}

}  // namespace leafmark::content
