#include "platform/mailbox/smtp_reply.h"

#include <charconv>

namespace vexra::platform::mailbox {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of `s` (at most three digits), consumed; -1 without one.
int take_number(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && n < 3 && is_digit(s[n])) ++n;
  if (n == 0 || (n < s.size() && is_digit(s[n]))) return -1;
  int value = 0;
  std::from_chars(s.data(), s.data() + n, value);
  s.remove_prefix(n);
  return value;
}

struct Enhanced {
  int klass = -1, subject = -1, detail = -1;
};

// "5.1.1" at the start of `s`, when it is there.
Enhanced take_enhanced(std::string_view s) {
  Enhanced e;
  if (s.size() < 5 || !is_digit(s[0]) || s[1] != '.') return {};
  e.klass = s[0] - '0';
  s.remove_prefix(2);
  e.subject = take_number(s);
  if (e.subject < 0 || s.empty() || s.front() != '.') return {};
  s.remove_prefix(1);
  e.detail = take_number(s);
  if (e.detail < 0 || (!s.empty() && s.front() != ' ')) return {};
  return e;
}

}  // namespace

bool recipient_refused_for_good(std::string_view answer) {
  std::string_view s = answer;
  if (s.size() < 3 || (s.size() > 3 && s[3] != ' ' && s[3] != '-')) return false;
  const int code = take_number(s);
  if (code < 500 || code > 599) return false;
  if (!s.empty()) s.remove_prefix(1);
  const Enhanced e = take_enhanced(s);
  if (e.klass >= 0) {
    if (e.klass != 5 || e.subject != 1) return false;
    return e.detail == 1 || e.detail == 2 || e.detail == 3 || e.detail == 6 || e.detail == 10;
  }
  return code == 550 || code == 551 || code == 553;
}

}  // namespace vexra::platform::mailbox
