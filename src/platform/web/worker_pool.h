// The listener's threads: one per connection being served, started as connections come and
// kept for the next ones, up to a most; beyond it connections wait their turn.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vexra::platform::web {

class WorkerPool : public httplib::TaskQueue {
 public:
  explicit WorkerPool(std::size_t most) : most_(most) {}
  ~WorkerPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then joins every thread.
  void shutdown() override;

 private:
  void work();

  std::size_t most_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace vexra::platform::web
