/*
 * Joins the work thread's sign-in loop to attempts that come from other threads. submit posts an
 * answer event that queues the attempt with its promise. wait shows the form and serves the nested
 * loop until that queue has an entry, then takes the oldest attempt and keeps its promise. refused
 * or closed then settles that promise through give. Only form_ is under the mutex.
 */
#include "app/web_sign_in.h"

namespace vexra::app {

namespace {
constexpr const char* kNotOpen = "The sign-in window is not open";
}

console::SignInAttempt WebSignIn::wait(const console::SignInForm& form) {
  // A failing on_show returns a default attempt before form_ is set, so shown() never reports this
  // window as open.
  if (on_show_ && !on_show_()) return {};
  {
    std::lock_guard lock(mutex_);
    form_ = form;
  }
  // Attempts reach pending_ only through answer events, which serve_until runs on this same
  // thread.
  const bool came = work_.serve_until([this] { return !pending_.empty(); });
  if (!came) {
    // Stopping: nobody will answer.
    {
      std::lock_guard lock(mutex_);
      form_.reset();
    }
    refuse_pending("Vexra Server has stopped");
    return {};
  }
  Pending next = std::move(pending_.front());
  pending_.pop_front();
  verdict_ = std::move(next.verdict);
  return std::move(next.attempt);
}

void WebSignIn::give(Verdict v) {
  // When no attempt is being judged, this does nothing.
  if (verdict_) verdict_->set_value(std::move(v));
  verdict_.reset();
}

void WebSignIn::refuse_pending(const std::string& why) {
  for (auto& p : pending_) p.verdict->set_value({false, false, why});
  pending_.clear();
}

void WebSignIn::refused(const std::string& message) { give({false, false, message}); }

void WebSignIn::closed(bool signed_in, const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    form_.reset();
  }
  give({true, signed_in, message});
  // Attempts still queued behind the judged one are told the window is not open. In the test, the
  // third attempt judged closes the window and the last three are refused here.
  refuse_pending(kNotOpen);
}

std::optional<console::SignInForm> WebSignIn::shown() const {
  std::lock_guard lock(mutex_);
  return form_;
}

std::future<WebSignIn::Verdict> WebSignIn::submit(console::SignInAttempt attempt) {
  auto promise = std::make_shared<std::promise<Verdict>>();
  auto future = promise->get_future();
  auto posted = work_.request(EventKind::answer, [this, promise, attempt = std::move(attempt)]() mutable {
    // The check happens when the event runs, not when it is posted, so an attempt that arrives
    // after closed() is refused at once.
    if (!shown()) {
      promise->set_value({false, false, kNotOpen});
      return;
    }
    pending_.push_back({std::move(attempt), promise});
  });
  // A stopped work thread refuses the event: nothing will answer the attempt.
  if (posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !posted.get().ok()) {
    promise->set_value({true, false, "Vexra Server has stopped"});
  }
  return future;
}

}  // namespace vexra::app
