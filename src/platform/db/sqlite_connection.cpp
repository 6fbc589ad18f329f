/*
 * Implements Connection over SQLite. open() sets up the handle, then query() and execute() both go
 * through run(), which takes a cached prepared statement, binds the values, steps it and turns the
 * columns into Values. sqlite_error turns engine failures into typed Errors: it first reads the
 * message text for missing tables, columns and constraint names, then falls back on result codes.
 * The handle, the statement cache and the transaction depth move together: close() finalizes every
 * cached statement before closing the handle and resets the depth, and open() resets the depth
 * before it starts. Every statement is reported to the observer and counted.
 */
#include "platform/db/sqlite_connection.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <unordered_map>

#include "platform/db/statement_count.h"
#include "platform/text/case.h"

namespace vexra::platform::db {

using platform::text::ascii_iequals;

namespace {

constexpr const char* kMemory = ":memory:";

// Returns the word that follows `prefix` in an engine message, cut at a space or comma and
// stripped of any "table." qualifier. For example, "no such column: T.DWGNO" gives "DWGNO". If the
// prefix is absent it returns an empty string.
std::string after(std::string_view msg, std::string_view prefix) {
  auto p = msg.find(prefix);
  if (p == std::string_view::npos) return "";
  std::string rest(msg.substr(p + prefix.size()));
  auto end = rest.find_first_of(" ,");
  if (end != std::string::npos) rest.resize(end);
  if (auto dot = rest.rfind('.'); dot != std::string::npos) rest = rest.substr(dot + 1);
  return rest;
}

// The engine's error as one of ours. `sql` is the statement text (it holds no values).
Error sqlite_error(sqlite3* db, int rc, std::string_view sql) {
  // Without a handle, as when an open fails before one exists, only the generic text for the code
  // is available.
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int ext = db ? sqlite3_extended_errcode(db) : rc;
  // Only the first 300 characters of the statement text are kept in the message.
  std::string where = sql.empty() ? "" : fmt::format(" [{}]", sql.substr(0, 300));
  // A named object leads the message, as in "'DWGNO': no such column: DWGNO [SELECT ...]". With no
  // object, the message is just the engine text.
  auto typed = [&](Errc c, const std::string& object) {
    return Error(c, object.empty() ? msg + where : fmt::format("'{}': {}{}", object, msg, where));
  };
  // These failures carry only the generic error code, so the message text is what tells them
  // apart. That is why they are checked before the switch on codes.
  if (msg.starts_with("no such table")) return typed(Errc::missing_table, after(msg, "no such table: "));
  if (msg.starts_with("no such column")) return typed(Errc::missing_column, after(msg, "no such column: "));
  if (msg.find("has no column named") != std::string::npos) {
    return typed(Errc::missing_column, after(msg, "has no column named "));
  }
  switch (ext) {
    case SQLITE_CONSTRAINT_CHECK: {
      // Length limits are CHECK constraints named "vx_len_<column>".
      std::string name = after(msg, "CHECK constraint failed: ");
      // "vx_len_DWGNO" gives value_too_long on DWGNO. substr copes with names shorter than 7
      // characters.
      if (ascii_iequals(name.substr(0, 7), "vx_len_")) return typed(Errc::value_too_long, name.substr(7));
      return typed(Errc::database, name);
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
      // "NOT NULL constraint failed: TABLE.COLUMN": the object keeps its table.
      constexpr std::string_view kNotNull = "constraint failed: ";
      auto p = msg.find(kNotNull);
      std::string object = p == std::string::npos ? "" : msg.substr(p + kNotNull.size());
      // Unlike `after`, this keeps the qualifier: "NOT NULL constraint failed: T.UI" gives "T.UI".
      object = object.substr(0, object.find_first_of(" ,"));
      return typed(Errc::database, object);
    }
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      // Only the first column is named. "UNIQUE constraint failed: T.A, T.B" is cut at the comma
      // to "T.A" and then to "A".
      return typed(Errc::duplicate, after(msg, "constraint failed: "));
    default: break;
  }
  // Masking down to the primary code sends every variant of an extended code, such as each IOERR
  // kind, to its case here.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return typed(Errc::busy, "");
    case SQLITE_CANTOPEN: return typed(Errc::not_found, "");
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY: return typed(Errc::io, "");
    default: return typed(Errc::database, "");
  }
}

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Treats whitespace and semicolons as blank. A trailing ";\n" therefore does not count as a second
// statement.
bool only_blank(const char* p) {
  for (; *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') return false;
  }
  return true;
}

// What a declared column type says a stored text really is.
bool declared_datetime(const char* decl) {
  // The whole declared type is compared, ignoring case. A null declaration, as for an expression
  // column, is never a date.
  return decl && (ascii_iequals(decl, "DATETIME") || ascii_iequals(decl, "DATE") || ascii_iequals(decl, "TIMESTAMP"));
}

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(std::filesystem::path path, SqliteOptions options)
      : path_(std::move(path)), options_(options) {}
  ~SqliteConnection() override { close(); }

  Dialect dialect() const override { return Dialect::sqlite; }
  std::string target() const override { return path_.string(); }
  bool is_open() const override { return db_ != nullptr; }

  // Calling this on an open connection does nothing. An in-memory path is always created. A file
  // path without `create` must already exist, and that is checked first so the error names the
  // file.
  Status open() override {
    if (db_) return ok_status();
    reset_transactions();
    bool memory = path_ == kMemory;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (options_.create || memory) flags |= SQLITE_OPEN_CREATE;
    if (!memory && !options_.create) {
      std::error_code ec;
      if (!std::filesystem::exists(path_, ec)) {
        return Error(Errc::not_found, fmt::format("database file '{}' not found", path_.string()));
      }
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      Error e = sqlite_error(db, rc, "");
      e.message = fmt::format("cannot open '{}': {}", path_.string(), e.message);
      // The handle from a failed open still has to be closed to be freed.
      sqlite3_close(db);
      return e;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, options_.busy_timeout_ms);
    // Extended codes are what let sqlite_error match the SQLITE_CONSTRAINT_* cases.
    sqlite3_extended_result_codes(db_, 1);
    // A double-quoted name that matches no column must be an error, never a text literal.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // One plan whatever the bound values: a kept statement with "LIKE ?" would otherwise be
    // prepared again each time its pattern changes.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    // A file that is not a database fails here, not at the first query.
    for (const char* pragma : {"PRAGMA foreign_keys = OFF", "PRAGMA journal_mode = WAL",
                               "PRAGMA synchronous = NORMAL"}) {
      // query() needs db_, which is why db_ is set above. On failure the handle is closed again,
      // so the connection stays unopened.
      auto r = query(pragma, {});
      if (!r) {
        close();
        Error e = r.error();
        e.message = fmt::format("cannot open '{}': {}", path_.string(), e.message);
        return e;
      }
    }
    return ok_status();
  }

  void close() override {
    // Finalizing the kept statements first lets sqlite3_close_v2 close the handle at once instead
    // of deferring.
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    reset_transactions();
  }

  Result<Rows> query(std::string_view sql, const Params& params) override {
    // The observer is told before running, so it also sees statements that fail.
    note_statement(*this, sql, params);
    Rows out;
    auto st = run(sql, params, &out);
    if (!st) return note_failure(st.error());
    return out;
  }

  Result<std::int64_t> execute(std::string_view sql, const Params& params) override {
    // The open check comes first because the change counters need a handle.
    if (!db_) return Error(Errc::connection_lost, fmt::format("database '{}' is not open", path_.string()));
    // sqlite3_changes64 keeps the count of the last change; a statement that changed
    // nothing must report 0, not that.
    sqlite3_int64 before = sqlite3_total_changes64(db_);
    note_statement(*this, sql, params);
    auto st = run(sql, params, nullptr);
    if (!st) return note_failure(st.error());
    // An UPDATE that matches no rows leaves the total unchanged, so it returns 0 rather than the
    // count from an earlier INSERT.
    if (sqlite3_total_changes64(db_) == before) return std::int64_t{0};
    return static_cast<std::int64_t>(sqlite3_changes64(db_));
  }

 protected:
  std::vector<std::string> begin_statements(TxKind kind) const override {
    // IMMEDIATE takes the write lock at BEGIN rather than at the first write.
    return {kind == TxKind::immediate ? "BEGIN IMMEDIATE" : "BEGIN"};
  }

 private:
  Status bind(sqlite3_stmt* s, const Params& params, std::string_view sql) {
    // A mismatch is refused before anything is bound. For example, 2 markers with 3 values is an
    // invalid_argument error.
    int expected = sqlite3_bind_parameter_count(s);
    if (expected != static_cast<int>(params.size())) {
      return Error(Errc::invalid_argument,
                   fmt::format("statement wants {} values, {} given [{}]", expected, params.size(), sql));
    }
    for (int i = 0; i < expected; ++i) {
      const Value& v = params[static_cast<size_t>(i)];
      int idx = i + 1, rc = SQLITE_OK;
      switch (v.kind()) {
        case Value::Kind::null: rc = sqlite3_bind_null(s, idx); break;
        case Value::Kind::integer:
        // Flags are bound through as_int, so true is stored as -1.
        case Value::Kind::flag: rc = sqlite3_bind_int64(s, idx, v.as_int()); break;
        case Value::Kind::real: rc = sqlite3_bind_double(s, idx, v.as_double()); break;
        case Value::Kind::text:
        case Value::Kind::datetime: {
          std::string t = v.as_text();
          // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `t` dies at the
          // end of this case.
          rc = sqlite3_bind_text64(s, idx, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
        }
        case Value::Kind::binary: {
          Blob b = v.as_blob();
          rc = sqlite3_bind_blob64(s, idx, b.data(), b.size(), SQLITE_TRANSIENT);
          break;
        }
      }
      if (rc != SQLITE_OK) return sqlite_error(db_, rc, sql);
    }
    return ok_status();
  }

  // The kind comes from each stored value, not from the column. Text in a DATETIME, DATE or
  // TIMESTAMP column becomes a DateTime when it parses and stays text when it does not. NULL gives
  // a null Value.
  static Value column_value(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
      case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(s, i)));
      case SQLITE_FLOAT: return Value(sqlite3_column_double(s, i));
      case SQLITE_TEXT: {
        std::string t(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                      static_cast<size_t>(sqlite3_column_bytes(s, i)));
        if (declared_datetime(sqlite3_column_decltype(s, i))) {
          if (auto d = DateTime::parse(t)) return Value(*d);
        }
        return Value(std::move(t));
      }
      case SQLITE_BLOB: {
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
        // A zero-length blob may come back as a null pointer, and p to p+0 is then an empty range.
        return Value(Blob(p, p + sqlite3_column_bytes(s, i)));
      }
      default: return Value();
    }
  }

  // Prepared statements are kept per text: the server sends the same few hundred statements
  // over and over, and parsing them again cost more than running them.
  Result<sqlite3_stmt*> prepared(std::string_view sql) {
    std::string key(sql);
    // The key is the exact text, so two spellings of one statement get separate entries.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second.get();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &raw, &tail);
    Stmt stmt(raw);
    if (rc != SQLITE_OK) return sqlite_error(db_, rc, sql);
    // OK with no statement means the text held only whitespace or comments.
    if (!stmt) return Error(Errc::invalid_argument, "empty statement");
    // Anything after the first statement other than blanks and semicolons is a second statement,
    // and that is refused.
    if (tail && tail < sql.data() + sql.size() &&
        !only_blank(std::string(tail, sql.data() + sql.size()).c_str())) {
      return Error(Errc::invalid_argument, fmt::format("one statement at a time [{}]", sql));
    }
    // At 256 entries every kept statement is finalized at once, not just one of them. Later texts
    // then refill the cache.
    if (cache_.size() >= kCacheLimit) cache_.clear();
    return cache_.emplace(std::move(key), std::move(stmt)).first->second.get();
  }

  Status run(std::string_view sql, const Params& params, Rows* out) {
    if (!db_) return Error(Errc::connection_lost, fmt::format("database '{}' is not open", path_.string()));
    auto prep = prepared(sql);
    if (!prep) return prep.error();
    sqlite3_stmt* stmt = *prep;
    // Reset on every way out, so a kept statement never holds a read lock or old values.
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{stmt};
    VEXRA_TRY(bind(stmt, params, sql));
    // A statement is counted only once it is bound. An embedded engine has no round trips, so that
    // count is 0.
    count_statements(1, 0);
    // The columns are read after the first step: a kept statement is prepared again there
    // when the schema changed meanwhile, and "*" may then stand for more columns.
    int rc = sqlite3_step(stmt);
    int ncol = sqlite3_column_count(stmt);
    if (out) {
      std::vector<std::string> names;
      for (int i = 0; i < ncol; ++i) names.emplace_back(sqlite3_column_name(stmt, i));
      out->columns = std::make_shared<const ColumnSet>(std::move(names));
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
      // execute() passes no `out`, so rows are stepped through and dropped. This runs the
      // statement to completion.
      if (!out) continue;
      std::vector<Value> values;
      values.reserve(static_cast<size_t>(ncol));
      for (int i = 0; i < ncol; ++i) values.push_back(column_value(stmt, i));
      out->rows.emplace_back(out->columns, std::move(values));
    }
    if (rc != SQLITE_DONE) {
      Error e = sqlite_error(db_, rc, sql);
      // A failed COMMIT leaves the transaction open; any other failure inside one may have
      // ended it (SQLite rolls back on some errors), which the depth must follow.
      if (transaction_depth() > 0 && sqlite3_get_autocommit(db_)) reset_transactions();
      return e;
    }
    return ok_status();
  }

  static constexpr std::size_t kCacheLimit = 256;
  std::filesystem::path path_;
  SqliteOptions options_;
  sqlite3* db_ = nullptr;
  // Owns the kept statements; erasing or clearing an entry finalizes its statement.
  std::unordered_map<std::string, Stmt> cache_;
};

}  // namespace

std::unique_ptr<Connection> make_sqlite_connection(std::filesystem::path path, SqliteOptions options) {
  return std::make_unique<SqliteConnection>(std::move(path), options);
}

Result<std::unique_ptr<Connection>> open_sqlite(std::filesystem::path path, SqliteOptions options) {
  auto c = make_sqlite_connection(std::move(path), options);
  // If the open fails, its error is returned and the unopened connection is destroyed.
  VEXRA_TRY(c->open());
  return c;
}

// Each ":memory:" open gives its own private database.
Result<std::unique_ptr<Connection>> open_sqlite_memory() { return open_sqlite(kMemory); }

}  // namespace vexra::platform::db
