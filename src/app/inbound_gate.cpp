#include "app/inbound_gate.h"

namespace vexra::app {

void InboundGate::enter() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !busy_; });
  busy_ = true;
  working_ = true;
}

void InboundGate::leave() {
  {
    std::lock_guard lock(mutex_);
    working_ = false;
  }
  release();
}

void InboundGate::release() {
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  changed_.notify_all();
}

void InboundGate::safe_point() {
  std::unique_lock lock(mutex_);
  if (!working_ || waiting_ == 0 || closed_) return;
  busy_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] { return (waiting_ == 0 || closed_) && !busy_; });
  busy_ = true;
}

void InboundGate::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<int> InboundGate::serve(const std::function<int()>& serve, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  const bool in = changed_.wait_for(lock, wait, [&] { return closed_ || !busy_; }) && !closed_;
  --waiting_;
  if (!in) {
    changed_.notify_all();
    return std::nullopt;
  }
  busy_ = true;
  lock.unlock();
  std::optional<int> result;
  try {
    result = serve();
  } catch (...) {
    release();
    throw;
  }
  release();
  return result;
}

}  // namespace vexra::app
