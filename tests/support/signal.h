// One-shot signals between a test and the threads it drives. Every wait is bounded: a test
// that would hang fails instead.
#pragma once

#include <chrono>
#include <future>

namespace vexra::testing {

inline constexpr std::chrono::seconds kWaitLimit{30};

class Signal {
 public:
  void raise() { promise_.set_value(); }
  // True once raised; false when the limit passed first.
  bool wait() const { return raised_.wait_for(kWaitLimit) == std::future_status::ready; }

 private:
  std::promise<void> promise_;
  std::shared_future<void> raised_ = promise_.get_future().share();
};

// True once the future has its value; false when the limit passed first.
template <class T>
bool ready(const std::future<T>& f) {
  return f.wait_for(kWaitLimit) == std::future_status::ready;
}

}  // namespace vexra::testing
