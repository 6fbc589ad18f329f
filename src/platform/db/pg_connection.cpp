#include "platform/db/pg_connection.h"

#include <libpq-fe.h>

#include <cstring>

#include <fmt/format.h>

#include "platform/db/statement_count.h"
#include "platform/text/case.h"

namespace vexra::platform::db {

using platform::text::ascii_iequals;

namespace {

// Type oids of the built-in types results are read as (pg_type.h).
enum : Oid {
  kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
  kFloat8 = 701, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
};

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultDeleter>;

void ignore_notice(void*, const char*) {}

// An immediate transaction: one lock for the whole database (advisory key "VEXRA-TX"),
// held to the end of the transaction, so that immediate transactions follow one another as
// SQLite's writers do. Sent as one simple query: one round trip instead of two.
constexpr const char* kBeginImmediate = "BEGIN; SELECT pg_advisory_xact_lock(6216471970958038104)";

// A statement that may change columns: what the catalog learnt (on every connection of the
// process) no longer holds once it ran.
bool changes_schema(std::string_view sql) {
  const auto start = sql.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  sql.remove_prefix(start);
  for (std::string_view word : {"ALTER", "DROP", "CREATE"}) {
    if (sql.size() > word.size() && ascii_iequals(sql.substr(0, word.size()), word)) return true;
  }
  return false;
}

std::string field(const PGresult* r, int code) {
  const char* f = PQresultErrorField(r, code);
  return f ? f : "";
}

// The first name in double quotes of a server message ('relation "X" does not exist').
std::string quoted_name(const std::string& msg) {
  auto a = msg.find('"');
  if (a == std::string::npos) return "";
  auto b = msg.find('"', a + 1);
  return b == std::string::npos ? "" : msg.substr(a + 1, b - a - 1);
}

class PgConnection final : public Connection {
 public:
  explicit PgConnection(PgOptions options) : options_(std::move(options)) {}
  ~PgConnection() override { close(); }

  Dialect dialect() const override { return Dialect::postgres; }

  std::string target() const override {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
      return fmt::format("{}:{}/{}", PQhost(conn_), PQport(conn_), PQdb(conn_));
    }
    return "PostgreSQL database";
  }

  bool is_open() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

  Status open() override {
    if (is_open()) return ok_status();
    close();
    std::string timeout = std::to_string(options_.connect_timeout_s);
    std::vector<const char*> keys = {"connect_timeout", "dbname"};
    std::vector<const char*> values = {timeout.c_str(), options_.conninfo.c_str()};
    if (!options_.login.empty()) {
      keys.push_back("user");
      values.push_back(options_.login.c_str());
    }
    if (!options_.password.empty()) {
      keys.push_back("password");
      values.push_back(options_.password.c_str());
    }
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = conn_ ? scrub(PQerrorMessage(conn_)) : "out of memory";
      close();
      Errc code = msg.find("authentication") != std::string::npos ||
                          msg.find("password") != std::string::npos
                      ? Errc::auth
                      : Errc::connection_lost;
      return Error(code, "cannot connect to PostgreSQL: " + msg);
    }
    PQsetNoticeProcessor(conn_, ignore_notice, nullptr);
    for (auto [sql, params] : {std::pair<const char*, Params>{"SET DateStyle = ISO", {}},
                               {"SELECT set_config('lock_timeout', ?, false)",
                                {Value(std::to_string(options_.lock_timeout_ms))}}}) {
      auto r = execute(sql, params);
      if (!r) {
        close();
        return r.error();
      }
    }
    return ok_status();
  }

  void close() override {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    deferred_.clear();
    reset_transactions();
  }

  Result<Rows> query(std::string_view sql, const Params& params) override {
    note_statement(*this, sql, params);
    auto res = run(sql, params);
    if (!res) return note_failure(res.error());
    PGresult* r = res->get();
    Rows out;
    int ncol = PQnfields(r), nrow = PQntuples(r);
    std::vector<std::string> names;
    for (int i = 0; i < ncol; ++i) names.emplace_back(PQfname(r, i));
    out.columns = std::make_shared<const ColumnSet>(std::move(names));
    out.rows.reserve(static_cast<size_t>(nrow));
    for (int row = 0; row < nrow; ++row) {
      std::vector<Value> values;
      values.reserve(static_cast<size_t>(ncol));
      for (int i = 0; i < ncol; ++i) values.push_back(cell(r, row, i));
      out.rows.emplace_back(out.columns, std::move(values));
    }
    return out;
  }

  void set_statement_savepoints(bool on) { statement_savepoints_ = on; }

  Result<std::int64_t> execute(std::string_view sql, const Params& params) override {
    note_statement(*this, sql, params);
    auto res = run(sql, params);
    if (!res) return note_failure(res.error());
    const char* n = PQcmdTuples(res->get());
    return n && *n ? static_cast<std::int64_t>(std::strtoll(n, nullptr, 10)) : std::int64_t{0};
  }

 protected:
  std::vector<std::string> begin_statements(TxKind kind) const override {
    if (kind == TxKind::deferred) return {"BEGIN"};
    return {kBeginImmediate};
  }

 private:
  std::string scrub(std::string msg) const {
    const std::string& pw = options_.password;
    if (!pw.empty()) {
      for (auto p = msg.find(pw); p != std::string::npos; p = msg.find(pw, p)) msg.replace(p, pw.size(), "***");
    }
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    return msg;
  }

  static Value cell(const PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col)) return Value();
    const char* text = PQgetvalue(r, row, col);
    size_t len = static_cast<size_t>(PQgetlength(r, row, col));
    switch (PQftype(r, col)) {
      case kInt2:
      case kInt4:
      case kInt8:
      case kOid: return Value(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
      case kFloat4:
      case kFloat8:
      case kNumeric: return Value(std::strtod(text, nullptr));
      case kBool: return Value(text[0] == 't');
      case kDate:
      case kTimestamp:
      case kTimestampTz: {
        auto d = DateTime::parse(std::string_view(text, len));
        return d ? Value(*d) : Value(std::string(text, len));
      }
      case kBytea: {
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
        Blob b(bytes, bytes + n);
        PQfreemem(bytes);
        return Value(std::move(b));
      }
      default: return Value(std::string(text, len));
    }
  }

  Result<PgResult> run(std::string_view sql, const Params& params) {
    if (params.empty() && is_open() && deferrable(sql)) {
      deferred_.emplace_back(sql);
      return PgResult(PQmakeEmptyPGresult(conn_, PGRES_COMMAND_OK));
    }
    const bool guard = statement_savepoints_ && transaction_depth() > 0 && !is_transaction_control(sql);
    if (!guard && deferred_.empty()) return run_statement(sql, params);
    if (sql == kBeginImmediate) {  // a two-statement text cannot go into a pipeline
      VEXRA_TRY(send_pipeline(nullptr, false));
      return run_statement(sql, params);
    }
    auto b = bind(sql, params);
    VEXRA_TRY(b);
    return send_pipeline(&*b, guard, sql);
  }

  // A transaction's or savepoint's opening, or a savepoint's release, waits to go in one
  // round trip with the statement after it: its answer is not needed before then. Only the
  // names this class's base gives its own savepoints; "vx_stmt" is sent at once.
  static bool deferrable(std::string_view sql) {
    return sql == "BEGIN" || sql.starts_with("SAVEPOINT vx_sp") || sql.starts_with("RELEASE SAVEPOINT vx_sp");
  }

  static bool is_transaction_control(std::string_view sql) {
    for (std::string_view word : {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE"}) {
      if (sql.size() >= word.size() && ascii_iequals(sql.substr(0, word.size()), word)) return true;
    }
    return false;
  }

  // A statement's text with $n placeholders and its values as libpq takes them.
  struct Bound {
    std::string text;
    std::vector<std::string> store;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    std::vector<Oid> types;  // 0: the server infers the type from context
    int count() const { return static_cast<int>(values.size()); }
  };

  static Result<Bound> bind(std::string_view sql, const Params& params) {
    Bound b;
    int count = 0;
    b.text = numbered_placeholders(sql, count);
    if (count != static_cast<int>(params.size())) {
      return Error(Errc::invalid_argument,
                   fmt::format("statement wants {} values, {} given [{}]", count, params.size(), sql));
    }
    b.store.resize(params.size());
    b.values.assign(params.size(), nullptr);
    b.lengths.assign(params.size(), 0);
    b.formats.assign(params.size(), 0);
    b.types.assign(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      if (v.is_null()) continue;
      if (v.kind() == Value::Kind::binary) {
        Blob blob = v.as_blob();
        b.store[i].assign(blob.begin(), blob.end());
        b.formats[i] = 1;
        b.types[i] = kBytea;
      } else if (v.kind() == Value::Kind::real) {
        b.store[i] = fmt::format("{}", v.as_double());
      } else {
        b.store[i] = v.as_text();  // flags as -1 / 0, dates as YYYY-MM-DD HH:MM:SS
      }
      b.values[i] = b.store[i].data();
      b.lengths[i] = static_cast<int>(b.store[i].size());
    }
    return b;
  }

  Status require_open() {
    if (is_open()) return ok_status();
    reset_transactions();
    return Error(Errc::connection_lost, "the PostgreSQL connection is not open");
  }

  Result<PgResult> run_statement(std::string_view sql, const Params& params) {
    VEXRA_TRY(require_open());
    if (params.empty() && sql == kBeginImmediate) return begin_immediate();
    auto b = bind(sql, params);
    VEXRA_TRY(b);
    count_statements(1, 1);
    PgResult res(PQexecParams(conn_, b->text.c_str(), b->count(), b->types.data(), b->values.data(),
                              b->lengths.data(), b->formats.data(), 0));
    return outcome(std::move(res), sql);
  }

  // What a statement's result means: the result, or the statement's error.
  Result<PgResult> outcome(PgResult res, std::string_view sql) {
    auto status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      if (changes_schema(sql)) known_tables().note_schema_change();
      // COMMIT of a transaction that already failed answers ROLLBACK, not an error.
      if (ascii_iequals(sql, "COMMIT") && std::strcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0) {
        return Error(Errc::database, "the transaction failed earlier and was rolled back");
      }
      return res;
    }
    if (status == PGRES_EMPTY_QUERY) return Error(Errc::invalid_argument, "empty statement");
    return pg_error(res.get(), sql);
  }

  // The deferred transaction control, then the statement (when given) in one pipeline: one
  // round trip. With `guard`, a savepoint is taken before the statement and released after it;
  // when the statement fails the server skips the release, and the savepoint is rolled back to
  // in a second trip. A deferred item that fails stops the pipeline and its error is returned.
  Result<PgResult> send_pipeline(const Bound* stmt, bool guard, std::string_view sql = {}) {
    VEXRA_TRY(require_open());
    std::vector<std::string> texts = std::move(deferred_);
    deferred_.clear();
    const std::size_t lead = texts.size();
    if (stmt && guard) texts.emplace_back("SAVEPOINT vx_stmt");
    if (PQenterPipelineMode(conn_) != 1) return pg_error(nullptr, sql);
    bool sent = true;
    for (const auto& t : texts) sent = sent && send_plain(t.c_str());
    if (stmt) {
      sent = sent && PQsendQueryParams(conn_, stmt->text.c_str(), stmt->count(), stmt->types.data(),
                                       stmt->values.data(), stmt->lengths.data(), stmt->formats.data(), 0) == 1;
      if (guard) {
        texts.emplace_back(sql);
        texts.emplace_back("RELEASE SAVEPOINT vx_stmt");
        sent = sent && send_plain(texts.back().c_str());
      }
    }
    sent = sent && PQpipelineSync(conn_) == 1;
    const std::size_t total = lead + (stmt ? (guard ? 3 : 1) : 0);
    count_statements(total, 1);
    std::vector<PgResult> results(total);
    if (!sent || !read_pipeline(results) || PQexitPipelineMode(conn_) != 1) {
      // A pipeline that cannot be read to its end leaves the session unusable.
      Error e = pg_error(nullptr, sql);
      close();
      return Error(Errc::connection_lost, e.message);
    }
    for (std::size_t i = 0; i < lead + (stmt && guard ? 1 : 0); ++i) {
      auto done = outcome(std::move(results[i]), texts[i]);
      if (!done) return done.error();
    }
    if (!stmt) return PgResult();
    const std::size_t at = lead + (guard ? 1 : 0);
    auto res = outcome(std::move(results[at]), sql);
    if (!guard) return res;
    if (res) {
      if (auto rel = outcome(std::move(results[at + 1]), "RELEASE SAVEPOINT vx_stmt"); !rel) return rel.error();
      return res;
    }
    if (is_open()) {
      count_statements(2, 1);
      const char* undo = "ROLLBACK TO SAVEPOINT vx_stmt; RELEASE SAVEPOINT vx_stmt";
      PgResult(PQexec(conn_, undo));  // a lost savepoint shows at the commit; the statement's error counts
    }
    return res;
  }

  bool send_plain(const char* sql) {
    return PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  }

  // Each query's result (a skipped one: PGRES_PIPELINE_ABORTED), up to the sync.
  bool read_pipeline(std::vector<PgResult>& results) {
    for (auto& slot : results) {
      PGresult* r = PQgetResult(conn_);
      if (!r) return false;
      slot.reset(r);
      while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);  // up to this query's end
    }
    PgResult sync(PQgetResult(conn_));
    return sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
  }

  // Two statements in one simple query; a failure after BEGIN must not leave the session
  // inside a failed transaction that nobody knows of.
  Result<PgResult> begin_immediate() {
    count_statements(2, 1);
    PgResult res(PQexec(conn_, kBeginImmediate));
    auto status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return res;
    Error e = pg_error(res.get(), kBeginImmediate);
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      PgResult(PQexec(conn_, "ROLLBACK"));
    }
    return e;
  }

  Error pg_error(const PGresult* r, std::string_view sql) {
    std::string state = r ? field(r, PG_DIAG_SQLSTATE) : "";
    std::string msg = r ? field(r, PG_DIAG_MESSAGE_PRIMARY) : "";
    if (msg.empty()) msg = PQerrorMessage(conn_);
    msg = scrub(msg);
    std::string where = fmt::format(" [{}]", sql.substr(0, 300));
    auto typed = [&](Errc c, const std::string& object) {
      return Error(c, object.empty() ? msg + where : fmt::format("'{}': {}{}", object, msg, where));
    };
    if (PQstatus(conn_) != CONNECTION_OK || state.starts_with("08") || state == "57P01" ||
        state == "57P02" || state == "57P03") {
      reset_transactions();
      return typed(Errc::connection_lost, "");
    }
    if (state == "42P01") return typed(Errc::missing_table, quoted_name(msg));
    if (state == "42703") return typed(Errc::missing_column, quoted_name(msg));
    if (state == "22001") return typed(Errc::value_too_long, r ? field(r, PG_DIAG_COLUMN_NAME) : "");
    if (state == "23505") return typed(Errc::duplicate, r ? field(r, PG_DIAG_CONSTRAINT_NAME) : "");
    if (state == "23502" && r && !field(r, PG_DIAG_TABLE_NAME).empty() && !field(r, PG_DIAG_COLUMN_NAME).empty()) {
      return typed(Errc::database, field(r, PG_DIAG_TABLE_NAME) + "." + field(r, PG_DIAG_COLUMN_NAME));
    }
    if (state == "23514") {
      // Length limits are CHECK constraints named "vx_len_<column>".
      std::string name = r ? field(r, PG_DIAG_CONSTRAINT_NAME) : "";
      if (ascii_iequals(name.substr(0, 7), "vx_len_")) return typed(Errc::value_too_long, name.substr(7));
      return typed(Errc::database, name);
    }
    if (state == "40001" || state == "40P01" || state == "55P03") return typed(Errc::busy, "");
    return typed(Errc::database, "");
  }

  PgOptions options_;
  bool statement_savepoints_ = false;
  std::vector<std::string> deferred_;  // transaction control not yet sent (see deferrable)
  PGconn* conn_ = nullptr;
};

}  // namespace

void set_statement_savepoints(Connection& conn, bool on) {
  if (auto* pg = dynamic_cast<PgConnection*>(&conn)) pg->set_statement_savepoints(on);
}

std::unique_ptr<Connection> make_pg_connection(PgOptions options) {
  return std::make_unique<PgConnection>(std::move(options));
}

Result<std::unique_ptr<Connection>> open_pg(PgOptions options) {
  auto c = make_pg_connection(std::move(options));
  VEXRA_TRY(c->open());
  return c;
}

}  // namespace vexra::platform::db
