#include "console/sessions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vexra::console {
namespace {

using namespace std::chrono_literals;
using Clock = SessionGate::Clock;

TEST(SessionGate, FailuresLockSignInsOutForAWhile) {
  SessionGate gate({3, 60s, 30min});
  const auto t0 = Clock::time_point{} + 1h;
  EXPECT_TRUE(gate.try_sign_in(t0).ok());
  EXPECT_TRUE(gate.try_sign_in(t0).ok());
  EXPECT_TRUE(gate.try_sign_in(t0).ok());
  auto locked = gate.try_sign_in(t0 + 10s);
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().code, Errc::busy);
  EXPECT_NE(locked.error().message.find("Too many failed sign-ins"), std::string::npos);
  EXPECT_TRUE(gate.try_sign_in(t0 + 61s).ok());
  // A good sign-in forgets the failures before it.
  EXPECT_TRUE(gate.try_sign_in(t0 + 61s).ok());
  gate.open(t0 + 61s);
  gate.close();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(gate.try_sign_in(t0 + 62s).ok()) << i;
}

// Tries made at once are counted before any is judged: no more get through than the limit.
TEST(SessionGate, TriesAtOnceCannotOutrunTheLimit) {
  SessionGate gate({5, 60s, 30min});
  const auto t0 = Clock::time_point{} + 1h;
  std::atomic<int> through{0};
  std::vector<std::thread> tries;
  for (int i = 0; i < 30; ++i) {
    tries.emplace_back([&] {
      if (gate.try_sign_in(t0).ok()) ++through;
    });
  }
  for (auto& t : tries) t.join();
  EXPECT_EQ(through, 5);
}

TEST(SessionGate, OneOperatorAtATimeUntilTheSessionIdlesOut) {
  SessionGate gate({5, 60s, 30min});
  const auto t0 = Clock::time_point{} + 1h;
  auto s = gate.open(t0);
  EXPECT_NE(s.token, s.csrf);
  EXPECT_EQ(s.token.size(), 64u);
  EXPECT_FALSE(gate.try_sign_in(t0 + 1min).ok());
  // Use keeps it alive.
  EXPECT_TRUE(gate.find(s.token, t0 + 20min));
  EXPECT_FALSE(gate.try_sign_in(t0 + 40min).ok());
  EXPECT_TRUE(gate.try_sign_in(t0 + 51min).ok());
  EXPECT_FALSE(gate.find(s.token, t0 + 51min));
}

TEST(SessionGate, ChangesNeedTheSessionAndItsToken) {
  SessionGate gate;
  const auto t0 = Clock::time_point{} + 1h;
  auto s = gate.open(t0);
  EXPECT_TRUE(gate.check_csrf(s.token, s.csrf, t0));
  EXPECT_FALSE(gate.check_csrf(s.token, "", t0));
  EXPECT_FALSE(gate.check_csrf(s.token, s.token, t0));
  EXPECT_FALSE(gate.check_csrf("", s.csrf, t0));
  EXPECT_FALSE(gate.find("", t0));
  // A new sign-in ends the old session.
  gate.close();
  auto s2 = gate.open(t0);
  EXPECT_FALSE(gate.find(s.token, t0));
  EXPECT_TRUE(gate.find(s2.token, t0));
}

}  // namespace
}  // namespace vexra::console
