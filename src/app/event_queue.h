// The work thread's queue: other threads (console requests, the gateway listener) post
// events; the work thread takes them, oldest first among the kinds it can serve at that moment.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace vexra::app {

// What an event asks of the work thread; it decides where the work thread may serve it.
enum class EventKind {
  job,      // a job: only from the idle loop
  read,     // a state read: at every pump and inside every box
  answer,   // the answer to an open box: likewise
  gateway,  // a gateway request: only between mails or tasks (a safe point) or when idle
};

// A set of kinds.
using KindMask = unsigned;
constexpr KindMask kind_bit(EventKind k) { return 1u << static_cast<unsigned>(k); }
constexpr KindMask kAllKinds = kind_bit(EventKind::job) | kind_bit(EventKind::read) |
                               kind_bit(EventKind::answer) | kind_bit(EventKind::gateway);

struct Event {
  EventKind kind = EventKind::read;
  std::function<void()> run;     // on the work thread
  std::function<void()> refuse;  // instead of run, when the queue closes first; may be empty
};

class EventQueue {
 public:
  EventQueue() = default;
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Any thread. A closed queue refuses the event at once (false).
  bool post(Event event);

  // The oldest event of a kind in `allowed`, waiting for one to come; nullopt once the queue is
  // closed. Events of other kinds stay queued, in order.
  std::optional<Event> take(KindMask allowed);
  // As take, without waiting.
  std::optional<Event> try_take(KindMask allowed);

  // Refuses every queued event and every later post, and wakes the waiting taker.
  void close();

  bool closed() const;
  std::size_t size() const;

 private:
  std::optional<Event> take_locked(KindMask allowed);

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Event> events_;
  bool closed_ = false;
};

}  // namespace vexra::app
