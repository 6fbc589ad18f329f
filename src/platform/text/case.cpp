/*
 * Upper-cases, compares and trims byte strings without using a locale. One folding covers ASCII
 * only; the other also covers the two-byte UTF-8 Latin-1 letters.
 */
#include "platform/text/case.h"

namespace vexra::platform::text {

std::string to_upper(std::string_view s) {
  // Every mapping keeps the byte length, so positions found in the upper-cased form are
  // positions in the original too (ifind relies on this).
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < out.size()) {
      auto d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) {  // U+00E0..U+00FE except the division sign
        out[i + 1] = static_cast<char>(d - 0x20);
      } else if (d == 0xBF) {  // U+00FF becomes U+0178
        out[i] = static_cast<char>(0xC5);
        out[i + 1] = static_cast<char>(0xB8);
      }
      // The second byte is skipped so it is never read as a lead byte. A 0xC3 in the last position
      // is left unchanged.
      ++i;
    }
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  // The size check comes first, so strings of different lengths are rejected without being
  // upper-cased.
  return a.size() == b.size() && to_upper(a) == to_upper(b);
}

std::size_t ifind(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (from > haystack.size()) return std::string_view::npos;
  return to_upper(haystack).find(to_upper(needle), from);
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Folds one byte of each side at a time, so no strings are allocated.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

namespace {

std::string_view trim_of(std::string_view s, const char* chars) {
  const auto first = s.find_first_not_of(chars);
  // When s is empty or made only of the given chars, the result is an empty view.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(chars);
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string_view trim_blanks(std::string_view s) { return trim_of(s, " \t"); }

std::string_view trim_white(std::string_view s) { return trim_of(s, " \t\r\n\v\f"); }

}  // namespace vexra::platform::text
