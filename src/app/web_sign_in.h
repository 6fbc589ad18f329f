// The sign-in window of manual mode as the page shows it: the work thread waits in it (serving
// state reads and answers) until an attempt comes from the page; each attempt gets its verdict
// back on the thread that brought it. Attempts that come at once are judged one after another.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/work_thread.h"
#include "console/sign_in.h"

namespace vexra::app {

class WebSignIn : public console::SignInWindow {
 public:
  struct Verdict {
    bool closed = false;     // the window closed (else it stays open for another try)
    bool signed_in = false;  // closed with the console open
    std::string message;     // why a try was refused
  };

  // on_show runs on the work thread each time the window is shown, before it waits; when it
  // fails nobody can reach the window, which then counts as cancelled.
  WebSignIn(WorkThread& work, std::function<bool()> on_show) : work_(work), on_show_(std::move(on_show)) {}

  // Work thread.
  console::SignInAttempt wait(const console::SignInForm& form) override;
  void refused(const std::string& message) override;
  void closed(bool signed_in, const std::string& message) override;

  // Any thread: the form while the window is open.
  std::optional<console::SignInForm> shown() const;
  // Any thread: hands an attempt to the waiting window. A window not open refuses it; so does
  // one that closes before the attempt's turn.
  std::future<Verdict> submit(console::SignInAttempt attempt);

 private:
  struct Pending {
    console::SignInAttempt attempt;
    std::shared_ptr<std::promise<Verdict>> verdict;
  };
  void give(Verdict v);
  // Work thread: refuses every attempt still waiting for its turn.
  void refuse_pending(const std::string& why);

  WorkThread& work_;
  std::function<bool()> on_show_;
  mutable std::mutex mutex_;
  std::optional<console::SignInForm> form_;  // set while open
  // Work thread only.
  std::deque<Pending> pending_;                       // in the order they came
  std::shared_ptr<std::promise<Verdict>> verdict_;  // of the attempt being judged
};

}  // namespace vexra::app
