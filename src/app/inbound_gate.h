// Where requests from the back office meet the work thread. They arrive on the gateway
// listener's threads; each becomes a gateway event, which the work thread serves only where
// its work lets them in (when idle, or at a safe point between mails and tasks), so that no
// request runs in the middle of a submission being filed, nor beside the console's reads of
// the same state. A request that does not begin within its wait never runs and is answered
// "resend".
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/work_thread.h"

namespace vexra::app {

class InboundGate {
 public:
  InboundGate();

  // Listener threads: runs serve on the work thread, waiting at most `wait` for it to begin,
  // then for its end. nullopt when it did not begin in time, or the gate is (or becomes)
  // closed first. What serve throws is thrown here.
  std::optional<int> serve(WorkThread& work, std::function<int()> serve, std::chrono::milliseconds wait);
  // No request begins after this; waiting ones give up at once.
  void close();

 private:
  struct Call;
  struct Shared;
  // Shared with the events posted, which may outlive the gate.
  std::shared_ptr<Shared> shared_;
};

}  // namespace vexra::app
