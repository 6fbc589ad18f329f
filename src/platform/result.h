// Typed errors carried by value: every layer returns Result<T> (or Status) instead of
// throwing or swallowing. An Error names its kind and says what went wrong in words a
// log reader understands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vexra {

enum class Errc {
  ok = 0,
  invalid_argument,   // bad input from a caller, a file or a mail
  not_found,          // file, row, folder, message or account absent
  io,                 // file system failure
  parse,              // malformed text, CSV, XML, MIME, archive
  refused,            // input refused for safety (traversal, limits, unsafe names)
  timeout,            // a deadline passed
  missing_table,
  missing_column,
  value_too_long,
  duplicate,
  connection_lost,
  database,           // any other database failure
  mail,               // mail store or transport failure
  auth,               // logon or authentication failed
  busy,               // another run or job holds what is needed
  unsupported,        // feature or format not available here
  internal,
  // Numbered after the others: the numbers stand in ErrorLog.txt.
  no_space,           // a file system full or over its quota (see write_error.h)
  unwritable,         // a folder that may not be written: rights, a read-only file system
  rejected,           // a mail server refused a mail's addressee for good (a 5xx answer)
};

const char* errc_name(Errc c);

struct Error {
  Errc code = Errc::internal;
  std::string message;

  Error() = default;
  Error(Errc c, std::string m) : code(c), message(std::move(m)) {}
};

// Result<T>: either a value or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : e_(std::move(e)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *e_; }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

inline Status ok_status() { return Status(); }

// Whether a failure lies with the machine rather than with what was being handled: a full or
// unwritable disk, a database lock held past the busy time-out, a lost connection. Work it
// stopped is to be left whole for a later run, not refused.
bool passing_fault(const Error& e);

// Drops a result on purpose, where its failure does not matter or whoever produced it has
// reported it already; `why` says which at the call site.
template <class T>
void ignore_failure(const Result<T>& /*result*/, std::string_view /*why*/) {}

}  // namespace vexra

// Propagate an error from an expression that yields a Result/Status.
#define VEXRA_TRY(expr)                                   \
  do {                                                    \
    auto&& vexra_try_result_ = (expr);                    \
    if (!vexra_try_result_.ok()) return vexra_try_result_.error(); \
  } while (0)
