/*
 * Runs the single work thread's loop and its nested serving points. loop takes every kind of event
 * until the queue closes. pump and serve_until take reads and answers, and also gateway requests
 * while a SafeRegion raises safe_depth_.
 */
#include "app/work_thread.h"

namespace vexra::app {

WorkThread::WorkThread() : thread_([this] { loop(); }) {}

WorkThread::~WorkThread() { stop(); }

std::optional<std::string> WorkThread::running_job() const {
  std::lock_guard lock(job_mutex_);
  return job_;
}

void WorkThread::stop() {
  queue_.close();
  // A thread cannot join itself, so on the work thread stop only closes the queue.
  if (!on_work_thread() && thread_.joinable()) thread_.join();
}

void WorkThread::loop() {
  work_thread_id_ = std::this_thread::get_id();
  // Idle: every kind of request is served, gateway requests included.
  while (auto event = queue_.take(kAllKinds)) run(*event);
}

void WorkThread::run(Event& event) {
  // Zeroing the depth stops a served event from inheriting the outer safe point. For example,
  // depth 1 becomes 0 inside the event and 1 again after it.
  const int outer = safe_depth_;
  safe_depth_ = 0;
  event.run();
  safe_depth_ = outer;
}

KindMask WorkThread::nested_kinds() const {
  KindMask kinds = kind_bit(EventKind::read) | kind_bit(EventKind::answer);
  if (safe_depth_ > 0) kinds |= kind_bit(EventKind::gateway);
  return kinds;
}

void WorkThread::pump() {
  if (!on_work_thread()) return;
  // Only what is pending now: a steady stream of reads must not keep the job from going on.
  for (std::size_t n = queue_.size(); n > 0; --n) {
    auto event = queue_.try_take(nested_kinds());
    if (!event) break;
    run(*event);
  }
}

bool WorkThread::serve_until(const std::function<bool()>& done) {
  // Off the work thread nothing is served, so done() is checked only once.
  if (!on_work_thread()) return done();
  while (!done()) {
    auto event = queue_.take(nested_kinds());
    // An empty take means the queue closed, so the result is whatever done() says now.
    if (!event) return done();
    run(*event);
  }
  return true;
}

void WorkThread::safe_point() { SafeRegion here(*this); }

WorkThread::SafeRegion::SafeRegion(WorkThread& work) : work_(work) {
  ++work_.safe_depth_;
  work_.pump();
}

WorkThread::SafeRegion::~SafeRegion() { --work_.safe_depth_; }

}  // namespace vexra::app
