// The values that travel between the program and its databases: statement parameters and
// the fields of rows read back. One type for both engines, so calling code never sees an
// engine's own representation.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::db {

// A date and time at second precision. The stored "empty date" is 1900-01-01 00:00:00.
struct DateTime {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;

  static DateTime empty_date() { return DateTime{}; }
  bool is_empty_date() const { return *this == DateTime{}; }

  // "YYYY-MM-DD HH:MM:SS", the form both engines store and accept.
  std::string to_string() const;
  // Accepts "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" and the same with a "T"; a trailing
  // time-zone offset is ignored and fractions of a second are dropped.
  static Result<DateTime> parse(std::string_view text);

  auto operator<=>(const DateTime&) const = default;
};

using Blob = std::vector<std::uint8_t>;

class Value {
 public:
  enum class Kind { null, integer, real, text, flag, datetime, binary };

  Value() = default;
  Value(std::nullptr_t) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I v) : v_(static_cast<std::int64_t>(v)) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(Flag{v}) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(DateTime v) : v_(v) {}
  Value(Blob v) : v_(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::null; }

  // Lenient readings, as the calling code wants them: a null reads as "", 0, false or no
  // date; a flag as -1 / 0; a number as its shortest decimal text; a text as the number it
  // spells (0 when it spells none).
  std::string as_text() const;
  std::int64_t as_int() const;
  double as_double() const;
  bool as_flag() const;                       // any non-zero number, "-1", "true", "yes"
  std::optional<DateTime> as_datetime() const;  // datetime, or a text that parses as one
  Blob as_blob() const;                         // binary, or the bytes of a text

  bool operator==(const Value&) const = default;

 private:
  struct Flag {
    bool on = false;
    bool operator==(const Flag&) const = default;
  };
  std::variant<std::monostate, std::int64_t, double, std::string, Flag, DateTime, Blob> v_;
};

// For test output and log lines (never used to build SQL).
std::string to_debug_string(const Value& v);

}  // namespace vexra::platform::db
