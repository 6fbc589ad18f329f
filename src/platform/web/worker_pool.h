// The listener's threads: one per connection being served, started as connections come and
// kept for the next ones, up to a most; beyond it connections wait their turn. A thread that
// has had nothing to do for a while ends, so that a burst of connections leaves neither its
// threads nor, once the pool has shrunk, the memory they held behind.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace vexra::platform::web {

class WorkerPool : public httplib::TaskQueue {
 public:
  WorkerPool(std::size_t most, std::chrono::milliseconds idle) : most_(most), idle_time_(idle) {}
  ~WorkerPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then joins every thread.
  void shutdown() override;

 private:
  using Worker = std::list<std::thread>::iterator;
  void work(Worker self);
  // Under the lock, by a thread that ends: whether the pool has shrunk enough since memory
  // was last handed back to do it again.
  bool shrunk_enough();

  std::size_t most_;
  std::chrono::milliseconds idle_time_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  std::list<std::thread> threads_;
  std::thread ended_;  // the last thread that ended, for the next one (or shutdown) to join
  std::size_t idle_ = 0;
  std::size_t trim_mark_ = 0;  // threads after memory was last handed back, raised as the pool grows
  bool stopping_ = false;
};

}  // namespace vexra::platform::web
