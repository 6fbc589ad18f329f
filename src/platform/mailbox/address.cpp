/*
 * Checks outgoing mail addresses against a strict addr-spec grammar and makes header text safe to
 * write. is_valid_addr_spec splits at the last '@', then accepts a local part that is a dot-atom
 * or a quoted string, and a domain that is a dot-atom or a bracketed literal. normalise_address
 * trims the value and drops one "SMTP:" prefix before that check. clean_header_text repairs and
 * cleans a value, then trims blanks at its ends.
 */
#include "platform/mailbox/address.h"

#include "platform/text/case.h"
#include "platform/text/charset.h"
#include "platform/text/escape.h"

#include <glib.h>

#include <cctype>

#include "platform/mailbox/names.h"

namespace vexra::platform::mailbox {

namespace {

bool is_atext(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '/': case '=': case '?': case '^': case '_': case '`': case '{':
    case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// Atext runs joined by single dots: "a.b" passes, while ".a", "a." and "a..b" fail.
bool is_dot_atom(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  char prev = 0;
  for (char ch : s) {
    if (ch == '.') {
      if (prev == '.') return false;
    } else if (!is_atext(static_cast<unsigned char>(ch))) {
      return false;
    }
    prev = ch;
  }
  return true;
}

bool is_quoted_local(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      // The escaped character must come before the closing quote: in "a\" the backslash would
      // escape the final quote, leaving no closing quote, so it is refused.
      if (i + 2 >= s.size()) return false;
      auto next = static_cast<unsigned char>(s[++i]);
      if (next < 0x20 || next > 0x7e) return false;
    } else if (c == '"' || c < 0x20 || c > 0x7e) {
      return false;
    }
  }
  return true;
}

bool is_domain(std::string_view d) {
  if (d.size() > 255) return false;
  if (d.size() >= 2 && d.front() == '[' && d.back() == ']') {
    for (size_t i = 1; i + 1 < d.size(); ++i) {
      auto c = static_cast<unsigned char>(d[i]);
      if (c < 0x21 || c > 0x7e || c == '[' || c == ']' || c == '\\') return false;
    }
    // "[]" alone has nothing inside and fails; the inside of a literal is only checked for
    // printable ASCII without brackets or backslash, not parsed as an IP address.
    return d.size() > 2;
  }
  return is_dot_atom(d);
}

}  // namespace

bool is_valid_addr_spec(std::string_view s) {
  // 254 bytes for the whole address, and 64 for the local part below.
  if (s.empty() || s.size() > 254) return false;
  // The last '@' separates the domain: a quoted local part may hold '@' itself.
  auto at = s.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == s.size()) return false;
  std::string_view local = s.substr(0, at);
  std::string_view domain = s.substr(at + 1);
  if (local.size() > 64) return false;
  if (!(is_dot_atom(local) || is_quoted_local(local))) return false;
  return is_domain(domain);
}

Result<std::string> normalise_address(std::string_view s) {
  // Files written by pretty printers put line breaks around a value: they are no part of it.
  s = text::trim_white(s);
  // Only one prefix is removed: "SMTP:SMTP:a@b" keeps a local part "SMTP:a", which fails because
  // ':' is not atext.
  if (s.size() >= 5 && g_ascii_strncasecmp(s.data(), "SMTP:", 5) == 0) s.remove_prefix(5);
  // Trimmed again so that "SMTP: a@b" becomes "a@b".
  s = text::trim_white(s);
  if (!is_valid_addr_spec(s)) {
    return Error(Errc::invalid_argument,
                 std::string(kNotAnAddress) + "\"" + text::visible_controls(text::repair_utf8(s)) + "\"");
  }
  return std::string(s);
}

std::string clean_header_text(std::string_view s) {
  std::string out = text::clean_header_value(text::repair_utf8(s));
  // Only blanks are trimmed here; an empty or all-blank value gives "".
  auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  auto last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

}  // namespace vexra::platform::mailbox
