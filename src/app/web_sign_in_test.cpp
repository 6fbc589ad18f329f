#include "app/web_sign_in.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "support/signal.h"

namespace vexra::app {
namespace {

using testing::ready;
using Kind = console::SignInAttempt::Kind;

// Attempts sent at once are judged one after another, each getting its own verdict; those
// still waiting when the window closes are refused, not lost.
TEST(WebSignIn, AttemptsAtOnceAreJudgedInTurnAndTheRestRefusedWhenTheWindowCloses) {
  WorkThread work;
  std::atomic<int> judged{0};
  WebSignIn window(work, nullptr);
  auto job = work.request_job("start-up", [&] {
    console::SignInForm form;
    for (;;) {
      auto a = window.wait(form);
      if (a.kind != Kind::ok) return;
      if (++judged == 3) {
        window.closed(true, "");
        return;
      }
      window.refused("Invalid Password, try again!");
    }
  });
  while (!window.shown()) std::this_thread::yield();
  std::vector<std::future<WebSignIn::Verdict>> verdicts;
  for (int i = 0; i < 6; ++i) verdicts.push_back(window.submit({Kind::ok, "guess", ""}));
  int refused = 0, signed_in = 0, not_open = 0;
  for (auto& v : verdicts) {
    ASSERT_TRUE(ready(v));
    const auto verdict = v.get();
    refused += !verdict.closed && verdict.message == "Invalid Password, try again!";
    signed_in += verdict.signed_in;
    not_open += !verdict.closed && verdict.message == "The sign-in window is not open";
  }
  EXPECT_EQ(judged, 3);
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(signed_in, 1);
  EXPECT_EQ(not_open, 3);
  ASSERT_TRUE(ready(job));
  // Closed: a later attempt is refused at once.
  auto late = window.submit({Kind::ok, "guess", ""});
  ASSERT_TRUE(ready(late));
  EXPECT_EQ(late.get().message, "The sign-in window is not open");
}

}  // namespace
}  // namespace vexra::app
