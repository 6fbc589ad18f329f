/*
 * A mutex-guarded deque that any thread posts events into and a taker drains, oldest first among
 * the kinds its mask allows, while other kinds keep their places. posted_ wakes a blocked take on
 * each post and on close. Close swaps the whole deque out and calls each queued event's refuse,
 * and every post after it refuses at once.
 */
#include "app/event_queue.h"

#include <utility>

namespace vexra::app {

bool EventQueue::post(Event event) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      events_.push_back(std::move(event));
      posted_.notify_all();
      return true;
    }
  }
  // Refused after the lock is released, so a refuse that posts again cannot deadlock on mutex_.
  if (event.refuse) event.refuse();
  return false;
}

std::optional<Event> EventQueue::take_locked(KindMask allowed) {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    // The first match from the front is the oldest allowed event: with [job, read] and only the
    // read bit allowed, the read is taken and the job stays first.
    if (allowed & kind_bit(it->kind)) {
      Event e = std::move(*it);
      events_.erase(it);
      return e;
    }
  }
  return std::nullopt;
}

std::optional<Event> EventQueue::take(KindMask allowed) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Checked on every wake-up, spurious ones included; close empties events_ and notifies, so a
    // blocked taker returns nullopt.
    if (closed_) return std::nullopt;
    if (auto e = take_locked(allowed)) return e;
    posted_.wait(lock);
  }
}

std::optional<Event> EventQueue::try_take(KindMask allowed) {
  std::lock_guard lock(mutex_);
  if (closed_) return std::nullopt;
  return take_locked(allowed);
}

void EventQueue::close() {
  std::deque<Event> refused;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    refused.swap(events_);
    posted_.notify_all();
  }
  // Outside the lock: a refusal may post (and be refused) in turn.
  for (auto& e : refused) {
    if (e.refuse) e.refuse();
  }
}

bool EventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t EventQueue::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

}  // namespace vexra::app
