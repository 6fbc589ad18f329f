#include "app/inbound_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace vexra::app {
namespace {

using namespace std::chrono_literals;

TEST(InboundGate, RequestsGetInOnlyOutsideTheWork) {
  InboundGate gate;
  EXPECT_EQ(gate.serve([] { return 7; }, 10ms), 7);

  std::atomic<bool> inside{false};
  std::optional<int> late;
  {
    InboundGate::Work work(gate);
    EXPECT_EQ(gate.serve([] { return 1; }, 50ms), std::nullopt);  // busy: the wait runs out
    // A request waiting at a safe point runs there, while the work is still inside.
    auto waiting = std::async(std::launch::async, [&] {
      return gate.serve([&] {
        inside = true;
        return 3;
      }, 5s);
    });
    while (!inside) {
      gate.safe_point();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(waiting.get(), 3);
  }
  EXPECT_EQ(gate.serve([] { return 4; }, 10ms), 4);

  // Closed: a waiting request gives up at once.
  InboundGate::Work work(gate);
  auto giving_up = std::async(std::launch::async, [&] { return gate.serve([] { return 5; }, 10s); });
  std::this_thread::sleep_for(20ms);
  gate.close();
  EXPECT_EQ(giving_up.get(), std::nullopt);
}

// Outside the work a safe point neither lets a waiting request in beside the one being
// served nor keeps the gate once they are done.
TEST(InboundGate, ASafePointOutsideTheWorkDoesNothing) {
  InboundGate gate;
  std::promise<void> finish;
  std::atomic<bool> first_inside{false}, overlapped{false};
  auto first = std::async(std::launch::async, [&] {
    return gate.serve([&] {
      first_inside = true;
      finish.get_future().wait();
      first_inside = false;
      return 1;
    }, 5s);
  });
  while (!first_inside) std::this_thread::sleep_for(1ms);
  auto second = std::async(std::launch::async, [&] {
    return gate.serve([&] {
      overlapped = first_inside.load();
      return 2;
    }, 5s);
  });
  std::this_thread::sleep_for(20ms);
  auto point = std::async(std::launch::async, [&] { gate.safe_point(); });
  std::this_thread::sleep_for(20ms);
  finish.set_value();
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(second.get(), 2);
  point.get();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(gate.serve([] { return 3; }, 200ms), 3);
}

}  // namespace
}  // namespace vexra::app
