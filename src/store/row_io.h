// How this subsystem reads and writes server-database rows: values read with the
// conversions the settings expect (a Null where a flag, number or date is wanted is a failure
// of that one field), and log rows written as upserts by their record ID with bound values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_context.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/db/row.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

inline constexpr const char* kVexraKey = "VEXRADB";

// Opens a server-database table (OpenDBTable with the key VEXRADB).
Result<core::TableAccess> open_vexra_table(const core::DbContext& dbs, const std::string& table);

// Strict conversions of one field value; `column` names it in the error.
Result<bool> to_flag(const platform::db::Value& v, std::string_view column);
Result<std::int64_t> to_whole(const platform::db::Value& v, std::string_view column, std::int64_t min,
                              std::int64_t max);
Result<platform::db::DateTime> to_date(const platform::db::Value& v, std::string_view column);

// Reads the fields of one row into their targets. A failed field is logged as
// "<where>:<description>", keeps its value, and the next field is read.
class FieldReader {
 public:
  FieldReader(Server& server, const platform::db::Row& row, std::string where)
      : server_(server), row_(row), where_(std::move(where)) {}

  // A Null reads as "". Missing column: a failure.
  void text(std::string_view column, std::string& out, bool trim = false);
  // A Null is a failure too.
  void strict_text(std::string_view column, std::string& out, bool trim = false);
  void flag(std::string_view column, bool& out);
  void whole(std::string_view column, int& out, std::int64_t min, std::int64_t max);
  void whole(std::string_view column, std::int32_t& out);
  void date(std::string_view column, platform::db::DateTime& out);

  int failures() const { return failures_; }

 private:
  const platform::db::Value* field(std::string_view column);
  void fail(const Error& e);

  Server& server_;
  const platform::db::Row& row_;
  std::string where_;
  int failures_ = 0;
};

// One column of a row to write. only_when_new: assigned only when the row is added.
struct Assignment {
  std::string column;
  platform::db::Value value;
  bool only_when_new = false;
};

struct UpsertResult {
  bool added = false;
  std::vector<std::string> missing_columns;  // assignments skipped: the table lacks them
};

// Writes the row whose key_column equals key: updated when present, added when not, in one
// transaction. Assignments to columns the table lacks are skipped and listed.
Result<UpsertResult> upsert_row(core::TableAccess& table, const std::string& key_column,
                                const std::string& key, const std::vector<Assignment>& assignments);

// The column names of a table (one empty read).
Result<std::vector<std::string>> table_columns(core::TableAccess& table);
bool has_column(const std::vector<std::string>& columns, std::string_view name);

// Logs "<where>:" and the error, and hands the error back.
Error logged(const core::LogContext& ctx, std::string_view where, Error e);

// Shortens the values of a write that failed with value_too_long; false: no retry.
using Shortener = std::function<bool(std::vector<Assignment>&)>;

// An upsert of a log row with the failure handling every log writer shares: an empty ID is
// refused, each skipped column is logged, and any failure is logged under `where`. A value
// too long for its column gets another attempt: shortened by `shorten`, then, where that is
// not enough or there is none, every text cut to its column's width (each cut logged).
Status write_log_row(const core::DbContext& dbs, std::string_view where, const std::string& table,
                     const std::string& key_column, const std::string& id,
                     std::vector<Assignment> assignments, const Shortener& shorten = nullptr);

// Code-point aware pieces of a UTF-8 text.
std::string utf8_left(std::string_view s, size_t n);
std::string utf8_right(std::string_view s, size_t n);

}  // namespace vexra::store
