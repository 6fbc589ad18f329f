/*
 * Shared row reading and writing for the store's tables. to_flag, to_whole and to_date turn one
 * database value into a typed result, or into an error that names the column. FieldReader applies
 * them field by field, logging and counting each failure and leaving that target unchanged.
 * upsert_row reads the row by key inside a transaction, then inserts or updates it with bound
 * values; write_log_row wraps it with the ID check, the retries for overlong values and the
 * logging. utf8_left and utf8_right cut text by code points, not bytes.
 */
#include "store/row_io.h"

#include <cmath>
#include <limits>

#include "core/status_log.h"
#include "core/text_routines.h"
#include "platform/db/catalog.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/server.h"

namespace vexra::store {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;
using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

Error null_error(std::string_view column) {
  return Error(Errc::invalid_argument, "Invalid use of Null in " + std::string(column));
}

Error mismatch(std::string_view column, const db::Value& v) {
  return Error(Errc::invalid_argument,
               "Type mismatch in " + std::string(column) + " (" + db::to_debug_string(v) + ")");
}

// The whole number a text spells, allowing blanks around it.
std::optional<double> number_in_text(const std::string& text) {
  std::string t(trim_blanks(text));
  if (t.empty()) return std::nullopt;
  try {
    size_t used = 0;
    double d = std::stod(t, &used);
    if (used != t.size()) return std::nullopt;
    return d;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

Result<core::TableAccess> open_vexra_table(const core::DbContext& dbs, const std::string& table) {
  return core::OpenDBTable(dbs, table, kVexraKey);
}

// Any nonzero number is true. Text is trimmed and uppercased first, so " false " is false, "-1" is
// true and "yes" is a type mismatch.
Result<bool> to_flag(const db::Value& v, std::string_view column) {
  switch (v.kind()) {
    case db::Value::Kind::null:
      return null_error(column);
    case db::Value::Kind::flag:
    case db::Value::Kind::integer:
      return v.as_int() != 0;
    case db::Value::Kind::real:
      return v.as_double() != 0.0;
    case db::Value::Kind::text: {
      std::string u = ascii_upper(trim_blanks(v.as_text()));
      if (u == "TRUE") return true;
      if (u == "FALSE") return false;
      if (auto n = number_in_text(u)) return *n != 0.0;
      return mismatch(column, v);
    }
    default:
      return mismatch(column, v);
  }
}

// Every accepted kind becomes a double first, which is then rounded and range-checked.
Result<std::int64_t> to_whole(const db::Value& v, std::string_view column, std::int64_t min, std::int64_t max) {
  std::optional<double> d;
  switch (v.kind()) {
    case db::Value::Kind::null:
      return null_error(column);
    case db::Value::Kind::integer:
    case db::Value::Kind::flag:
      d = static_cast<double>(v.as_int());
      break;
    case db::Value::Kind::real:
      d = v.as_double();
      break;
    case db::Value::Kind::text:
      d = number_in_text(v.as_text());
      break;
    default:
      break;
  }
  if (!d || !std::isfinite(*d)) return mismatch(column, v);
  // Whole-number conversions round halves to the even number.
  double r = std::nearbyint(*d);
  // The range is checked after rounding. With int32 bounds, 2147483647.4 becomes 2147483647 and
  // passes, while 2147483647.6 becomes 2147483648 and overflows.
  if (r < static_cast<double>(min) || r > static_cast<double>(max)) {
    return Error(Errc::invalid_argument, "Overflow in " + std::string(column));
  }
  return static_cast<std::int64_t>(r);
}

Result<db::DateTime> to_date(const db::Value& v, std::string_view column) {
  if (v.is_null()) return null_error(column);
  // A value for which as_datetime yields a date is accepted; any other is a type mismatch.
  if (auto d = v.as_datetime()) return *d;
  return mismatch(column, v);
}

// A missing column counts as a failure and returns nullptr, so each reader stops without touching
// its target.
const db::Value* FieldReader::field(std::string_view column) {
  const db::Value* v = row_.find(column);
  if (!v) fail(Error(Errc::missing_column, "'" + std::string(column) + "' no such column"));
  return v;
}

void FieldReader::fail(const Error& e) {
  ++failures_;
  core::log_failure(server_, where_, e);
}

void FieldReader::text(std::string_view column, std::string& out, bool trim) {
  if (const db::Value* v = field(column)) out = trim ? trim_blanks(v->as_text()) : v->as_text();
}

void FieldReader::strict_text(std::string_view column, std::string& out, bool trim) {
  const db::Value* v = field(column);
  if (!v) return;
  if (v->is_null()) return fail(null_error(column));
  out = trim ? trim_blanks(v->as_text()) : v->as_text();
}

void FieldReader::flag(std::string_view column, bool& out) {
  const db::Value* v = field(column);
  if (!v) return;
  auto r = to_flag(*v, column);
  if (r.ok()) out = *r;
  else fail(r.error());
}

void FieldReader::whole(std::string_view column, int& out, std::int64_t min, std::int64_t max) {
  const db::Value* v = field(column);
  if (!v) return;
  auto r = to_whole(*v, column, min, max);
  if (r.ok()) out = static_cast<int>(*r);
  else fail(r.error());
}

void FieldReader::whole(std::string_view column, std::int32_t& out) {
  // Reads through an int copy, so out keeps its value when the read fails.
  int n = out;
  whole(column, n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  out = n;
}

void FieldReader::date(std::string_view column, db::DateTime& out) {
  const db::Value* v = field(column);
  if (!v) return;
  auto r = to_date(*v, column);
  if (r.ok()) out = *r;
  else fail(r.error());
}

Result<std::vector<std::string>> table_columns(core::TableAccess& table) {
  // The never-true condition returns no rows but still carries the column names; with no column
  // metadata the list is empty.
  auto rows = table.conn().query("SELECT * FROM " + table.quoted() + " WHERE 1 = 0");
  if (!rows.ok()) return rows.error();
  if (!rows->columns) return std::vector<std::string>{};
  return rows->columns->names();
}

bool has_column(const std::vector<std::string>& columns, std::string_view name) {
  for (const auto& c : columns) {
    if (ascii_iequals(c, name)) return true;
  }
  return false;
}

Result<UpsertResult> upsert_row(core::TableAccess& table, const std::string& key_column, const std::string& key,
                                const std::vector<Assignment>& assignments) {
  db::Connection& conn = table.conn();
  // SQLite: the write lock first. A transaction that has read cannot wait for another
  // process's lock when it comes to write: it would fail at once, not after the busy time-out.
  auto tx = db::Transaction::begin(conn, conn.dialect() == db::Dialect::sqlite ? db::TxKind::immediate
                                                                               : db::TxKind::deferred);
  if (!tx.ok()) return tx.error();
  auto existing = conn.query("SELECT * FROM " + table.quoted() + " WHERE " + db::quote_ident(key_column) + " = ?",
                             {key});
  if (!existing.ok()) return existing.error();
  const std::vector<std::string> no_columns;
  // Column names come from the keyed SELECT itself and are present even when it finds no row;
  // without metadata every assignment is listed as missing.
  const auto& columns = existing->columns ? existing->columns->names() : no_columns;

  UpsertResult out;
  out.added = existing->empty();
  std::vector<std::string> names;
  db::Params values;
  for (const auto& a : assignments) {
    // only_when_new values are skipped on update, and an assignment to the key column is dropped
    // because the key is bound separately.
    if (a.only_when_new && !out.added) continue;
    if (ascii_iequals(a.column, key_column)) continue;
    if (!has_column(columns, a.column)) {
      out.missing_columns.push_back(a.column);
      continue;
    }
    names.push_back(a.column);
    values.push_back(a.value);
  }

  // Starts at zero, so an update with nothing left to set runs no statement and still commits.
  Result<std::int64_t> n = std::int64_t{0};
  if (out.added) {
    std::string cols = db::quote_ident(key_column);
    std::string marks = "?";
    for (const auto& name : names) {
      cols += ", " + db::quote_ident(name);
      marks += ", ?";
    }
    // The key value goes first, matching the key column that leads cols; names A and B give INSERT
    // (key, A, B) VALUES (?, ?, ?).
    values.insert(values.begin(), db::Value(key));
    n = conn.execute("INSERT INTO " + table.quoted() + " (" + cols + ") VALUES (" + marks + ")", values);
  } else if (!names.empty()) {
    std::string sets;
    for (const auto& name : names) sets += (sets.empty() ? "" : ", ") + db::quote_ident(name) + " = ?";
    // The key is bound last, for the WHERE placeholder after the one value per SET.
    values.push_back(db::Value(key));
    n = conn.execute("UPDATE " + table.quoted() + " SET " + sets + " WHERE " + db::quote_ident(key_column) + " = ?",
                     values);
  }
  if (!n.ok()) return n.error();
  if (auto st = tx->commit(); !st.ok()) return st.error();
  return out;
}

// Returns the error so callers can log and return in one statement.
Error logged(const core::LogContext& ctx, std::string_view where, Error e) {
  core::log_failure(ctx, where, e);
  return e;
}

namespace {

// Cuts each text longer than its column to the column's width; false when none was cut. A
// log row that keeps the start of a long outside value beats one that is not written.
bool clip_to_widths(const core::LogContext& ctx, std::string_view where, core::TableAccess& t,
                    std::vector<Assignment>& assignments) {
  // Widths come from the catalog; a failed catalog read returns false, so no retry follows.
  auto columns = db::Catalog(t.conn()).columns(t.table());
  if (!columns.ok()) return false;
  bool clipped = false;
  for (auto& a : assignments) {
    if (a.value.kind() != db::Value::Kind::text) continue;
    for (const auto& c : *columns) {
      if (!ascii_iequals(c.name, a.column) || c.type != db::ColType::text || c.size <= 0) continue;
      const std::string text = a.value.as_text();
      // Characters are compared, not bytes. A 14-character value in a 10-wide column keeps its
      // first 10, and the cut is logged.
      if (core::CharCount(text) <= static_cast<std::size_t>(c.size)) break;
      a.value = utf8_left(text, static_cast<std::size_t>(c.size));
      core::log_failure(ctx, where,
                        Error(Errc::value_too_long, "'" + a.column + "' cut to " + std::to_string(c.size) + " characters"));
      clipped = true;
      break;
    }
  }
  return clipped;
}

}  // namespace

Status write_log_row(const core::DbContext& dbs, std::string_view where, const std::string& table,
                     const std::string& key_column, const std::string& id,
                     std::vector<Assignment> assignments, const Shortener& shorten) {
  // A row under an empty key would be overwritten by every other entry that lacks an ID.
  if (trim_blanks(id).empty()) {
    return logged(dbs, where, Error(Errc::invalid_argument, "no record ID: " + table + " row not written"));
  }
  auto t = open_vexra_table(dbs, table);
  if (!t.ok()) return logged(dbs, where, t.error());
  auto r = upsert_row(*t, key_column, id, assignments);
  // The shortener runs only on value_too_long and only retries when it returns true; its changes
  // to assignments carry into the later cut.
  if (!r.ok() && r.error().code == Errc::value_too_long && shorten && shorten(assignments)) {
    r = upsert_row(*t, key_column, id, assignments);
  }
  // What the shortener leaves too long is cut like any other value.
  if (!r.ok() && r.error().code == Errc::value_too_long && clip_to_widths(dbs, where, *t, assignments)) {
    r = upsert_row(*t, key_column, id, assignments);
  }
  if (!r.ok()) return logged(dbs, where, r.error());
  // Missing columns are logged only after a successful write, which has still stored the other
  // columns.
  for (const auto& c : r->missing_columns) {
    core::log_failure(dbs, where, Error(Errc::missing_column, "'" + c + "' no such column in " + table));
  }
  return ok_status();
}

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::string utf8_left(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  // Counts lead bytes and stops at the (n+1)-th, so the n-th character keeps its continuation
  // bytes; "aéb" with n = 2 stops before b and returns "aé".
  while (i < s.size()) {
    if (!continuation(static_cast<unsigned char>(s[i]))) {
      if (count == n) break;
      ++count;
    }
    ++i;
  }
  return std::string(s.substr(0, i));
}

std::string utf8_right(std::string_view s, size_t n) {
  size_t total = core::CharCount(s);
  if (total <= n) return std::string(s);
  // Measures the first total - n characters with utf8_left and returns the bytes after them;
  // "abcdef" with n = 2 drops "abcd" and returns "ef".
  std::string left = utf8_left(s, total - n);
  return std::string(s.substr(left.size()));
}

}  // namespace vexra::store
