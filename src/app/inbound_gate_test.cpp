#include "app/inbound_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "support/signal.h"

namespace vexra::app {
namespace {

using namespace std::chrono_literals;
using testing::ready;
using testing::Signal;

// Listener threads hand requests over; only the work thread runs them, so nothing it does
// (a state read of the console) can meet a request half done.
TEST(InboundGate, RequestsRunOnTheWorkThreadWhenItIsIdle) {
  InboundGate gate;
  WorkThread work;
  std::atomic<bool> on_work_thread{false};
  auto served = std::async(std::launch::async, [&] {
    return gate.serve(work, [&] {
      on_work_thread = work.on_work_thread();
      return 7;
    }, 10s);
  });
  ASSERT_TRUE(ready(served));
  EXPECT_EQ(served.get(), 7);
  EXPECT_TRUE(on_work_thread);
}

TEST(InboundGate, ARequestWaitsForASafePointAndOneThatWaitedTooLongNeverRuns) {
  InboundGate gate;
  std::atomic<int> runs{0};
  Signal started, late_given_up, go_on, at_safe_point, finish;
  WorkThread work;
  auto job = work.request_job("CHECKSUBS", [&] {
    started.raise();
    late_given_up.wait();
    go_on.wait();
    // Between mails, until the queued request is served: under load its thread may queue it
    // only after a first safe point.
    for (auto until = std::chrono::steady_clock::now() + 10s; runs.load() == 0 && std::chrono::steady_clock::now() < until;) {
      work.safe_point();
      std::this_thread::sleep_for(1ms);
    }
    at_safe_point.raise();
    finish.wait();
  });
  ASSERT_TRUE(started.wait());
  // Inside the work: the wait runs out, and the request is dropped for good.
  EXPECT_EQ(gate.serve(work, [&] { return ++runs; }, 50ms), std::nullopt);
  late_given_up.raise();
  auto waiting = std::async(std::launch::async, [&] { return gate.serve(work, [&] { return 10 + ++runs; }, 10s); });
  std::this_thread::sleep_for(20ms);  // the request is queued
  go_on.raise();
  ASSERT_TRUE(ready(waiting));
  EXPECT_EQ(waiting.get(), 11);
  ASSERT_TRUE(at_safe_point.wait());
  finish.raise();
  ASSERT_TRUE(ready(job));
  // Idle again: the dropped one has had its chance to run, and did not.
  EXPECT_EQ(gate.serve(work, [&] { return 20 + runs; }, 10s), 21);
}

TEST(InboundGate, ClosingGivesUpWaitingRequestsAndRefusesLaterOnes) {
  InboundGate gate;
  Signal started, finish;
  WorkThread work;
  auto job = work.request_job("CHECKSUBS", [&] {
    started.raise();
    finish.wait();
  });
  ASSERT_TRUE(started.wait());
  auto waiting = std::async(std::launch::async, [&] { return gate.serve(work, [] { return 5; }, 30s); });
  std::this_thread::sleep_for(20ms);
  gate.close();
  ASSERT_TRUE(ready(waiting));
  EXPECT_EQ(waiting.get(), std::nullopt);
  finish.raise();
  ASSERT_TRUE(ready(job));
  EXPECT_EQ(gate.serve(work, [] { return 6; }, 10s), std::nullopt);
}

TEST(InboundGate, WhatARequestThrowsReachesItsCaller) {
  InboundGate gate;
  WorkThread work;
  EXPECT_THROW(gate.serve(work, []() -> int { throw std::runtime_error("no table"); }, 10s), std::runtime_error);
  EXPECT_EQ(gate.serve(work, [] { return 1; }, 10s), 1);
}

}  // namespace
}  // namespace vexra::app
