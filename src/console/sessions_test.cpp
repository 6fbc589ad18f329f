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

TEST(SessionGate, OneOperatorAtATimeWhileItsPageAsks) {
  SessionGate gate({5, 60s, 30min, 10s});
  const auto t0 = Clock::time_point{} + 1h;
  auto s = gate.open(t0);
  EXPECT_NE(s.token, s.csrf);
  EXPECT_EQ(s.token.size(), 64u);
  EXPECT_TRUE(gate.in_use(t0 + 9s));
  EXPECT_FALSE(gate.try_sign_in(t0 + 9s).ok());
  // Use keeps it in use.
  EXPECT_TRUE(gate.find(s.token, t0 + 8s));
  EXPECT_FALSE(gate.try_sign_in(t0 + 17s).ok());
  // Quiet for the limit: its page has gone, and a sign-in may be tried; the session itself
  // still works until one takes it over.
  EXPECT_FALSE(gate.in_use(t0 + 18s));
  EXPECT_TRUE(gate.try_sign_in(t0 + 18s).ok());
  EXPECT_TRUE(gate.find(s.token, t0 + 19s));
  EXPECT_FALSE(gate.try_sign_in(t0 + 20s).ok());
  // Unused for the idle limit it ends.
  EXPECT_FALSE(gate.find(s.token, t0 + 19s + 30min));
}

// A sign-in in place of a page that has gone ends its session: cookie and CSRF token. While
// the page asks, nothing is taken over.
TEST(SessionGate, ATakeOverEndsTheSessionOfAPageThatHasGone) {
  SessionGate gate({5, 60s, 30min, 10s});
  const auto t0 = Clock::time_point{} + 1h;
  auto old = gate.open(t0);
  auto refused = gate.take_over(t0 + 5s);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, Errc::busy);
  EXPECT_TRUE(gate.check_csrf(old.token, old.csrf, t0 + 5s));

  ASSERT_TRUE(gate.try_sign_in(t0 + 16s).ok());
  auto taken = gate.take_over(t0 + 16s);
  ASSERT_TRUE(taken.ok());
  EXPECT_NE(taken->token, old.token);
  EXPECT_NE(taken->csrf, old.csrf);
  EXPECT_FALSE(gate.find(old.token, t0 + 17s));
  EXPECT_FALSE(gate.check_csrf(old.token, old.csrf, t0 + 17s));
  EXPECT_FALSE(gate.check_csrf(taken->token, old.csrf, t0 + 17s));
  EXPECT_TRUE(gate.check_csrf(taken->token, taken->csrf, t0 + 17s));
  // The new one is in use: no other take-over.
  EXPECT_FALSE(gate.take_over(t0 + 18s).ok());
  EXPECT_FALSE(gate.try_sign_in(t0 + 18s).ok());
}

// Take-overs of one quiet session made at once: one wins, the others find a session in use.
TEST(SessionGate, TakeOversAtOnceLetOneIn) {
  SessionGate gate({50, 60s, 30min, 10s});
  const auto t0 = Clock::time_point{} + 1h;
  const auto old = gate.open(t0);
  std::atomic<int> won{0}, tried{0};
  std::vector<std::thread> tries;
  for (int i = 0; i < 8; ++i) {
    tries.emplace_back([&] {
      if (!gate.try_sign_in(t0 + 20s).ok()) return;
      ++tried;
      if (gate.take_over(t0 + 20s).ok()) ++won;
    });
  }
  for (auto& t : tries) t.join();
  EXPECT_EQ(won, 1);
  EXPECT_GE(tried, 1);
  EXPECT_FALSE(gate.find(old.token, t0 + 20s));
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
