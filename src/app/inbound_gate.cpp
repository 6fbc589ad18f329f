/*
 * Hands a listener thread's request to the work thread as a gateway event and blocks the listener
 * until the request has begun and then ended, or has been given up. The listener and the posted
 * closure share a Call, and every Call is guarded by the one Shared mutex and condition variable.
 * A Call moves queued to running to done on the work thread, or queued to dropped on the listener.
 * Whichever side first changes it from queued under the mutex decides whether serve runs.
 */
#include "app/inbound_gate.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace vexra::app {

struct InboundGate::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
};

struct InboundGate::Call {
  enum class State { queued, running, done, dropped } state = State::queued;
  std::optional<int> result;
  std::exception_ptr thrown;
};

InboundGate::InboundGate() : shared_(std::make_shared<Shared>()) {}

std::optional<int> InboundGate::serve(WorkThread& work, std::function<int()> serve, std::chrono::milliseconds wait) {
  using State = Call::State;
  auto call = std::make_shared<Call>();
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closed) return std::nullopt;
  }
  auto posted = work.request(EventKind::gateway, [shared = shared_, call, serve = std::move(serve)] {
    {
      std::lock_guard lock(shared->mutex);
      if (call->state != State::queued) return;  // given up, or the gate closed
      call->state = State::running;
    }
    std::optional<int> result;
    std::exception_ptr thrown;
    try {
      // Runs without the mutex, so close and other listeners' waits are not held up while it
      // works.
      result = serve();
    } catch (...) {
      thrown = std::current_exception();
    }
    {
      std::lock_guard lock(shared->mutex);
      call->result = result;
      call->thrown = thrown;
      call->state = State::done;
    }
    shared->changed.notify_all();
  });
  // A stopped work thread refuses the event at once.
  if (posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !posted.get().ok()) return std::nullopt;

  std::unique_lock lock(shared_->mutex);
  // Wakes when the call leaves queued or the gate closes. A closed gate with the call still queued
  // falls to the drop below, and the closure, finding dropped, returns without running.
  shared_->changed.wait_for(lock, wait, [&] { return call->state != State::queued || shared_->closed; });
  if (call->state == State::queued) {
    call->state = State::dropped;
    return std::nullopt;
  }
  // Begun: it runs to its end whatever else happens.
  shared_->changed.wait(lock, [&] { return call->state == State::done; });
  // The exception caught on the work thread is rethrown here, on the listener's thread.
  if (call->thrown) std::rethrow_exception(call->thrown);
  return call->result;
}

void InboundGate::close() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
  }
  shared_->changed.notify_all();
}

}  // namespace vexra::app
