/*
 * Implements the single-operator gate. Every public method takes mutex_, and the *_locked helpers
 * expect it to be held already, which lets open and take_over share open_locked without locking
 * twice. The only state is one optional session, its last-use time, a failure count and the end of
 * any lockout. find is the only call that refreshes last_used_, and that refresh keeps a session
 * both alive and in use.
 */
#include "console/sessions.h"

#include <random>

namespace vexra::console {

// Each byte comes from std::random_device, keeping its low 8 bits, and is written as two lowercase
// hex digits, high nibble first. The default of 32 bytes therefore gives 64 characters.
std::string random_token(std::size_t bytes) {
  static const char* hex = "0123456789abcdef";
  std::random_device rd;
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned b = rd() & 0xffu;
    out += hex[b >> 4];
    out += hex[b & 0xf];
  }
  return out;
}

bool secrets_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Every byte pair is folded into diff with no early exit, so the time taken does not depend on
  // where the texts differ.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool SessionGate::alive_locked(Clock::time_point now) const {
  return session_ && now - last_used_ < limits_.idle;
}

bool SessionGate::in_use_locked(Clock::time_point now) const {
  // Being in use needs both limits: the session is alive within idle and was also used within
  // quiet.
  return alive_locked(now) && now - last_used_ < limits_.quiet;
}

bool SessionGate::in_use(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return in_use_locked(now);
}

Status SessionGate::try_sign_in(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (now < locked_until_) {
    // The added second rounds the whole seconds up, so 50.4 s left is shown as 51 seconds, never
    // 0.
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(locked_until_ - now).count() + 1;
    return Error(Errc::busy, "Too many failed sign-ins: try again in " + std::to_string(wait) + " seconds");
  }
  if (in_use_locked(now)) return Error(Errc::busy, "Another operator is signed in");
  // The try is counted before its outcome is known. With max_failures 3, the third try still
  // passes but starts the lockout, and a fourth try within the lockout is refused.
  if (++failures_ >= limits_.max_failures) {
    failures_ = 0;
    locked_until_ = now + limits_.lockout;
  }
  return {};
}

SessionGate::Session SessionGate::open_locked(Clock::time_point now) {
  failures_ = 0;
  locked_until_ = {};
  session_ = Session{random_token(), random_token()};
  last_used_ = now;
  return *session_;
}

SessionGate::Session SessionGate::open(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return open_locked(now);
}

Result<SessionGate::Session> SessionGate::take_over(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (in_use_locked(now)) return Error(Errc::busy, "Another operator is signed in");
  return open_locked(now);
}

std::optional<SessionGate::Session> SessionGate::find(const std::string& token, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // session_ is dereferenced only after alive_locked has shown that it holds a value.
  if (!alive_locked(now) || token.empty() || !secrets_equal(token, session_->token)) return std::nullopt;
  last_used_ = now;
  return session_;
}

bool SessionGate::check_csrf(const std::string& token, const std::string& csrf, Clock::time_point now) {
  auto s = find(token, now);
  return s && !csrf.empty() && secrets_equal(csrf, s->csrf);
}

void SessionGate::close() {
  std::lock_guard lock(mutex_);
  session_.reset();
}

}  // namespace vexra::console
