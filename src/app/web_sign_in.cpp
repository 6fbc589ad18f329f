#include "app/web_sign_in.h"

namespace vexra::app {

console::SignInAttempt WebSignIn::wait(const console::SignInForm& form) {
  if (on_show_ && !on_show_()) return {};
  {
    std::lock_guard lock(mutex_);
    form_ = form;
  }
  attempt_.reset();
  const bool came = work_.serve_until([this] { return attempt_.has_value(); });
  if (!came) {
    // Stopping: nobody will answer.
    std::lock_guard lock(mutex_);
    form_.reset();
    return {};
  }
  console::SignInAttempt a = std::move(*attempt_);
  attempt_.reset();
  return a;
}

void WebSignIn::give(Verdict v) {
  if (verdict_) verdict_->set_value(std::move(v));
  verdict_.reset();
}

void WebSignIn::refused(const std::string& message) { give({false, false, message}); }

void WebSignIn::closed(bool signed_in, const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    form_.reset();
  }
  give({true, signed_in, message});
}

std::optional<console::SignInForm> WebSignIn::shown() const {
  std::lock_guard lock(mutex_);
  return form_;
}

std::future<WebSignIn::Verdict> WebSignIn::submit(console::SignInAttempt attempt) {
  auto promise = std::make_shared<std::promise<Verdict>>();
  auto future = promise->get_future();
  auto posted = work_.request(EventKind::answer, [this, promise, attempt = std::move(attempt)]() mutable {
    // Only one attempt at a time, and only while the window waits for one.
    if (!shown() || attempt_ || verdict_) {
      promise->set_value({false, false, "The sign-in window is not open"});
      return;
    }
    attempt_ = std::move(attempt);
    verdict_ = promise;
  });
  // A stopped work thread refuses the event: nothing will answer the attempt.
  if (posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !posted.get().ok()) {
    promise->set_value({true, false, "Vexra Server has stopped"});
  }
  return future;
}

}  // namespace vexra::app
