#include "app/work_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/signal.h"

namespace vexra::app {
namespace {

using testing::ready;
using testing::Signal;

TEST(WorkThread, JobsRunOneAtATimeOnTheWorkThreadAndAFurtherJobIsRefusedAsBusy) {
  Signal started, finish;
  std::thread::id first_thread, second_thread;
  std::atomic<bool> refused_ran{false};
  WorkThread work;  // last: it stops before what its jobs use goes
  auto first = work.request_job("CHECKSUBS", [&] {
    first_thread = std::this_thread::get_id();
    started.raise();
    finish.wait();
    return 7;
  });
  ASSERT_TRUE(started.wait());
  EXPECT_EQ(work.running_job(), "CHECKSUBS");

  auto refused = work.request_job("CHECKTASK", [&] { refused_ran = true; });
  // Answered at once, not queued behind the running job.
  ASSERT_EQ(refused.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  Status busy = refused.get();
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error().code, Errc::busy);
  EXPECT_NE(busy.error().message.find("CHECKSUBS"), std::string::npos);

  finish.raise();
  ASSERT_TRUE(ready(first));
  auto got = first.get();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, 7);
  // Free again as soon as the reply is there.
  EXPECT_EQ(work.running_job(), std::nullopt);
  auto second = work.request_job("CHECKTASK", [&] { second_thread = std::this_thread::get_id(); });
  ASSERT_TRUE(ready(second));
  EXPECT_TRUE(second.get().ok());
  EXPECT_FALSE(refused_ran);
  EXPECT_EQ(first_thread, second_thread);
  EXPECT_NE(first_thread, std::this_thread::get_id());
}

TEST(WorkThread, ReadsAreServedAtPumpsWhileGatewayRequestsWaitForASafePointOrIdle) {
  Signal started, posted, pumped, go_on, at_safe_point, finish;
  WorkThread work;
  auto job = work.request_job("CHECKALL", [&] {
    started.raise();
    posted.wait();
    work.pump();  // mid-mail: reads only
    pumped.raise();
    go_on.wait();
    work.safe_point();  // between mails
    at_safe_point.raise();
    finish.wait();
  });
  ASSERT_TRUE(started.wait());
  auto held = work.request(EventKind::gateway, [] { return std::string("registered"); });
  auto read = work.request(EventKind::read, [] { return 1; });
  // Another thread's pump serves nothing: only the work thread runs requests.
  work.pump();
  EXPECT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  posted.raise();
  ASSERT_TRUE(pumped.wait());
  // The read came after the gateway request and was still served first.
  ASSERT_TRUE(ready(read));
  EXPECT_EQ(*read.get(), 1);
  EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  go_on.raise();
  ASSERT_TRUE(at_safe_point.wait());
  ASSERT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(*held.get(), "registered");

  // Past the safe point the job holds gateway requests again, until it ends.
  auto later = work.request(EventKind::gateway, [] {});
  EXPECT_EQ(later.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  finish.raise();
  ASSERT_TRUE(ready(job));
  ASSERT_TRUE(ready(later));
  EXPECT_TRUE(later.get().ok());
}

TEST(WorkThread, AThrowingJobReachesItsRequesterAndFreesTheThread) {
  WorkThread work;
  auto job = work.request_job("UPDATEID", []() -> int { throw std::runtime_error("no register"); });
  ASSERT_TRUE(ready(job));
  EXPECT_THROW(job.get(), std::runtime_error);
  auto next = work.request_job("CHECKSUBS", [] {});
  ASSERT_TRUE(ready(next));
  EXPECT_TRUE(next.get().ok());
}

TEST(WorkThread, StopRefusesWhatIsQueuedLetsTheJobFinishAndRefusesLaterRequests) {
  Signal started, finish;
  std::atomic<bool> job_ended{false};
  WorkThread work;
  auto job = work.request_job("CHECKSUBS", [&] {
    started.raise();
    finish.wait();
    job_ended = true;
  });
  ASSERT_TRUE(started.wait());
  auto queued = work.request(EventKind::gateway, [] { return 1; });
  std::thread stopper([&] { work.stop(); });
  // The queued request is refused while the job still runs.
  ASSERT_TRUE(ready(queued));
  auto refused = queued.get();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, Errc::refused);
  finish.raise();
  stopper.join();
  EXPECT_TRUE(job_ended);
  ASSERT_TRUE(ready(job));
  EXPECT_TRUE(job.get().ok());

  auto after = work.request_job("CHECKALL", [] {});
  ASSERT_EQ(after.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(after.get().error().code, Errc::refused);
  EXPECT_EQ(work.running_job(), std::nullopt);
  work.stop();  // a second stop is harmless
}

}  // namespace
}  // namespace vexra::app
