/*
 * Implements DateTime's text form and parser, and Value's lenient conversions. parse() moves a
 * cursor forward with read_int and expect, and checks ranges only once at the end. Each as_*
 * reading switches on the variant's kind. Text is trimmed and must be wholly consumed by
 * from_chars to count as a number. Anything unreadable or out of range falls back to zero, false,
 * empty text or no date.
 */
#include "platform/db/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "platform/text/case.h"

namespace vexra::platform::db {

using platform::text::ascii_iequals;
using platform::text::trim_blanks;

namespace {

// Reads exactly `digits` decimal digits at pos. On failure pos and out are unchanged; reading 4
// digits from "202" fails.
bool read_int(std::string_view s, size_t& pos, size_t digits, int& out) {
  if (pos + digits > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < digits; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += digits;
  out = v;
  return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// Leap years: 2024 and 2000 are leap, 1900 is not. The month must be 1 to 12, which parse()
// ensures by checking the month first.
int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::string DateTime::to_string() const {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", year, month, day, hour, minute, second);
}

Result<DateTime> DateTime::parse(std::string_view text) {
  std::string_view s = trim_blanks(text);
  DateTime d;
  size_t p = 0;
  auto bad = [&] { return Error(Errc::parse, fmt::format("not a date: '{}'", text)); };
  if (!read_int(s, p, 4, d.year) || !expect(s, p, '-') || !read_int(s, p, 2, d.month) ||
      !expect(s, p, '-') || !read_int(s, p, 2, d.day)) {
    return bad();
  }
  // Anything after the date must start a time, after a space or a "T".
  if (p < s.size()) {
    if (!expect(s, p, ' ') && !expect(s, p, 'T')) return bad();
    if (!read_int(s, p, 2, d.hour) || !expect(s, p, ':') || !read_int(s, p, 2, d.minute)) return bad();
    // Seconds are optional, but a ":" must be followed by two digits.
    if (expect(s, p, ':') && !read_int(s, p, 2, d.second)) return bad();
    if (expect(s, p, '.')) {
      while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    }
    // A zone offset ("+01", "Z") is tolerated: stored times are local and carry none.
    if (p < s.size() && s[p] != '+' && s[p] != '-' && s[p] != 'Z') return bad();
  }
  // "2023-02-29" fails here because 2023 has 28 days in February.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month) ||
      d.hour > 23 || d.minute > 59 || d.second > 59) {
    return bad();
  }
  return d;
}

std::string Value::as_text() const {
  switch (kind()) {
    case Kind::null: return "";
    case Kind::integer: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::real: return fmt::format("{}", std::get<double>(v_));
    case Kind::text: return std::get<std::string>(v_);
    // A flag reads as "-1" or "0", matching as_int.
    case Kind::flag: return std::get<Flag>(v_).on ? "-1" : "0";
    case Kind::datetime: return std::get<DateTime>(v_).to_string();
    case Kind::binary: {
      const Blob& b = std::get<Blob>(v_);
      return std::string(b.begin(), b.end());
    }
  }
  return "";
}

std::int64_t Value::as_int() const {
  switch (kind()) {
    case Kind::integer: return std::get<std::int64_t>(v_);
    case Kind::real: {
      double d = std::get<double>(v_);
      // The 9.2e18 bound keeps llround inside the int64 range. NaN, infinities and 1e300 all read
      // as 0.
      if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return 0;
      // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
      return static_cast<std::int64_t>(std::llround(d));
    }
    case Kind::flag: return std::get<Flag>(v_).on ? -1 : 0;
    case Kind::text: {
      std::string_view s = trim_blanks(std::get<std::string>(v_));
      std::int64_t v = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      // The whole trimmed text must be an integer, so " 42 " gives 42.
      if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return v;
      double d = 0;
      auto rd = std::from_chars(s.data(), s.data() + s.size(), d);
      // A text that is not an integer is read as a double and rounded, so "2.6" gives 3.
      if (rd.ec == std::errc() && rd.ptr == s.data() + s.size()) return Value(d).as_int();
      return 0;
    }
    default: return 0;
  }
}

double Value::as_double() const {
  switch (kind()) {
    case Kind::integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Kind::real: return std::get<double>(v_);
    case Kind::flag: return std::get<Flag>(v_).on ? -1.0 : 0.0;
    case Kind::text: {
      std::string_view s = trim_blanks(std::get<std::string>(v_));
      double d = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), d);
      return r.ec == std::errc() && r.ptr == s.data() + s.size() ? d : 0.0;
    }
    default: return 0.0;
  }
}

bool Value::as_flag() const {
  switch (kind()) {
    case Kind::flag: return std::get<Flag>(v_).on;
    case Kind::integer: return std::get<std::int64_t>(v_) != 0;
    case Kind::real: return std::get<double>(v_) != 0.0;
    case Kind::text: {
      std::string_view s = trim_blanks(std::get<std::string>(v_));
      // "true" and "yes" match in any case. Any other text is read as a number, so "-1" is true
      // and "no" is false.
      if (ascii_iequals(s, "true") || ascii_iequals(s, "yes")) return true;
      return as_double() != 0.0;
    }
    default: return false;
  }
}

std::optional<DateTime> Value::as_datetime() const {
  if (kind() == Kind::datetime) return std::get<DateTime>(v_);
  if (kind() == Kind::text) {
    auto d = DateTime::parse(std::get<std::string>(v_));
    if (d) return *d;
  }
  return std::nullopt;
}

Blob Value::as_blob() const {
  if (kind() == Kind::binary) return std::get<Blob>(v_);
  // Other kinds give the bytes of their text, so integer 42 gives '4', '2'.
  std::string s = as_text();
  return Blob(s.begin(), s.end());
}

std::string to_debug_string(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null: return "NULL";
    // The text goes inside single quotes without any escaping.
    case Value::Kind::text: return "'" + v.as_text() + "'";
    case Value::Kind::flag: return v.as_flag() ? "TRUE" : "FALSE";
    case Value::Kind::binary: return fmt::format("<{} bytes>", v.as_blob().size());
    default: return v.as_text();
  }
}

}  // namespace vexra::platform::db
