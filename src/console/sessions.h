// Who may use the console over HTTP: one signed-in operator at a time, a session cookie and a
// CSRF token for every change, and failed sign-ins limited. A session whose page has gone (it
// has asked nothing for a while, where an open page polls several times a second) may be
// taken over by a new sign-in, which ends it. Thread-safe; times come from the caller so that
// tests need no waiting.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/result.h"

namespace vexra::console {

class SessionGate {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    int max_failures = 5;                        // in a row, before the lockout
    std::chrono::seconds lockout{60};
    std::chrono::minutes idle{30};               // a session unused this long ends
    // A session unused this long has lost its page: a new sign-in may take it over.
    std::chrono::milliseconds quiet{std::chrono::seconds(10)};
  };
  struct Session {
    std::string token;  // the cookie's value
    std::string csrf;   // sent back by the page on every change
  };

  SessionGate() = default;
  explicit SessionGate(Limits limits) : limits_(limits) {}

  // Whether a sign-in may be tried now: Errc::busy while locked out after too many failures or
  // while another operator's session is in use (see in_use). A try let through counts as
  // failed until open() or take_over() says otherwise, so that tries made at once cannot
  // outrun the limit: enough of them in a row lock sign-ins out for a while.
  Status try_sign_in(Clock::time_point now);
  // A good sign-in: the session that replaces any ended one; the failures are forgotten.
  Session open(Clock::time_point now);
  // A good sign-in that takes the console over from a session whose page has gone: the new
  // session replaces it (its cookie and CSRF token stop working) and the failures are
  // forgotten. Errc::busy, with nothing changed, when a session is in use again by now (its
  // page came back, or another sign-in took it over first).
  Result<Session> take_over(Clock::time_point now);
  // Whether a session is alive and was used within limits.quiet: its page is open.
  bool in_use(Clock::time_point now);

  // The live session of a cookie token (and its use keeps it alive), or nullopt.
  std::optional<Session> find(const std::string& token, Clock::time_point now);
  // Whether a change request carries the right pair.
  bool check_csrf(const std::string& token, const std::string& csrf, Clock::time_point now);
  void close();

 private:
  bool alive_locked(Clock::time_point now) const;
  bool in_use_locked(Clock::time_point now) const;
  Session open_locked(Clock::time_point now);

  Limits limits_;
  std::mutex mutex_;
  std::optional<Session> session_;
  Clock::time_point last_used_{};
  int failures_ = 0;
  Clock::time_point locked_until_{};
};

// A random hex text of 2*bytes characters.
std::string random_token(std::size_t bytes = 32);

// Constant-time comparison of two secrets.
bool secrets_equal(const std::string& a, const std::string& b);

}  // namespace vexra::console
