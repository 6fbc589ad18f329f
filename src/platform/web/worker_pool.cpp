#include "platform/web/worker_pool.h"

#include <malloc.h>

#include <algorithm>
#include <utility>

namespace vexra::platform::web {

void WorkerPool::enqueue(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && threads_.size() < most_) {
      // The new thread finds its own entry under the lock, after it is filled in.
      const Worker self = threads_.emplace(threads_.end());
      *self = std::thread([this, self] { work(self); });
      trim_mark_ = std::max(trim_mark_, threads_.size());
    }
  }
  queued_.notify_one();
}

void WorkerPool::work(Worker self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken = queued_.wait_for(lock, idle_time_, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (!woken && !stopping_) break;
    if (jobs_.empty()) return;  // stopping: shutdown joins this thread
    auto fn = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    fn();
    lock.lock();
  }
  // Idle too long: leave, joining the thread that left before.
  std::thread before = std::exchange(ended_, std::move(*self));
  threads_.erase(self);
  const bool trim = shrunk_enough();
  lock.unlock();
  if (before.joinable()) before.join();
  // The threads that served a burst leave their allocator arenas full of free pages.
  if (trim) malloc_trim(0);
}

bool WorkerPool::shrunk_enough() {
  if (threads_.size() > trim_mark_ / 2) return false;
  trim_mark_ = threads_.size();
  return true;
}

void WorkerPool::shutdown() {
  std::list<std::thread> threads;
  std::thread ended;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
    ended = std::move(ended_);
  }
  queued_.notify_all();
  for (auto& t : threads) t.join();
  if (ended.joinable()) ended.join();
}

}  // namespace vexra::platform::web
