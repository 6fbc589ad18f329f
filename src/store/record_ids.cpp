/*
 * Hands out record references from the COUNTERS table, which holds a counter column per kind and,
 * for every kind but TASK, a prefix column. kKinds maps each kind name to those columns. draw
 * increments and reads a counter in one UPDATE ... RETURNING statement, then joins the trimmed
 * prefix to the new number. why_not_drawn re-reads the row to explain a draw that changed nothing.
 * GetVexraPrefix only reads the current values, and SetVexraPrefix overwrites one prefix column.
 */
#include "store/record_ids.h"

#include <limits>

#include "core/status_log.h"
#include "core/text_routines.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/row_io.h"

namespace vexra::store {

using platform::text::ascii_iequals;

namespace db = platform::db;

namespace {

struct Kind {
  const char* name;
  const char* counter;
  const char* prefix;  // nullptr: none
};

constexpr Kind kKinds[] = {
    {"SUB", "SUBID", "SUBPREFIX"},          {"TRACK", "TRACKID", "TRACKPREFIX"},
    {"ATTACH", "ATTACHID", "ATTACHPREFIX"}, {"RECEIPT", "RECEIPTID", "RECEIPTPREFIX"},
    {"TRACKOUT", "TRACKOUTID", "TRACKOUTPREFIX"}, {"ERROR", "ERRORID", "ERRORPREFIX"},
    {"TASK", "TASKID", nullptr},            {"CHASE", "CHASEID", "CHASEPREFIX"},
    {"WEBREC", "WEBRECID", "WEBRECPREFIX"}, {"RESULT", "RESULTID", "RESULTPREFIX"},
};

// Matches the kind name in any case, so "sub" finds SUB; an unknown name is an invalid_argument
// error.
Result<const Kind*> find_kind(const std::string& kind) {
  for (const Kind& k : kKinds) {
    if (ascii_iequals(kind, k.name)) return &k;
  }
  return Error(Errc::invalid_argument, "unknown record kind '" + kind + "'");
}

Result<db::Row> counters_row(core::TableAccess& t) {
  // No WHERE clause: the first row the query returns is taken as the counters row.
  auto row = t.conn().query_one("SELECT * FROM " + t.quoted());
  if (!row.ok()) return row.error();
  if (!*row) return Error(Errc::not_found, "'COUNTERS' has no row");
  return std::move(**row);
}

Result<std::int32_t> counter_of(const db::Row& row, const Kind& k) {
  auto v = row.get(k.counter);
  if (!v.ok()) return v.error();
  // Any number that rounds into the int32 range is accepted; a null, non-numeric or out-of-range
  // counter becomes an error.
  auto n = to_whole(*v, k.counter, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max());
  if (!n.ok()) return n.error();
  return static_cast<std::int32_t>(*n);
}

// The trimmed prefix; a missing or null column is a reported failure and gives "".
std::string prefix_of(const core::LogContext& ctx, const db::Row& row, const Kind& k, std::string_view where) {
  if (!k.prefix) return "";
  auto v = row.get(k.prefix);
  if (!v.ok()) {
    core::log_failure(ctx, where, v.error());
    return "";
  }
  // A null prefix is logged like a missing column and yields "" instead of failing the draw.
  if (v->is_null()) {
    core::log_failure(ctx, where, Error(Errc::invalid_argument, std::string("Invalid use of Null in ") + k.prefix));
    return "";
  }
  return core::CleanStr(v->as_text());
}

// Why no row took the draw: the row is missing, its counter unreadable or at its limit.
Error why_not_drawn(core::TableAccess& t, const Kind& k) {
  auto row = counters_row(t);
  if (!row.ok()) return row.error();
  auto counter = counter_of(*row, k);
  if (!counter.ok()) return counter.error();
  if (*counter == std::numeric_limits<std::int32_t>::max()) {
    return Error(Errc::value_too_long, std::string("'") + k.counter + "' is at its limit");
  }
  // Reached when the counter was readable and below its limit at this second read, though the
  // UPDATE changed no row.
  return Error(Errc::database, std::string("'") + k.counter + "' changed while it was drawn");
}

// One statement: the row it changes stays locked to its end, so no other draw, in this
// process or another, can hand out the same number, and no lock for all tables is taken.
Result<std::string> draw(const core::DbContext& dbs, const std::string& kind) {
  auto k = find_kind(kind);
  if (!k.ok()) return k.error();
  auto t = open_vexra_table(dbs, "COUNTERS");
  if (!t.ok()) return t.error();
  const std::string col = db::quote_ident((*k)->counter);
  // The < INT32_MAX guard keeps the increment from overflowing, and IS NOT NULL skips a null
  // counter; both cases change no row and lead to why_not_drawn. Example: counter 41 and prefix
  // "SUB " give SUB42, and the row now holds 42.
  auto rows = t->conn().query("UPDATE " + t->quoted() + " SET " + col + " = " + col + " + 1 WHERE " + col +
                                  " IS NOT NULL AND " + col + " < ? RETURNING *",
                              {std::numeric_limits<std::int32_t>::max()});
  if (!rows.ok()) return rows.error();
  if (rows->empty()) return why_not_drawn(*t, **k);
  const db::Row& row = rows->rows.front();
  auto next = counter_of(row, **k);
  if (!next.ok()) return next.error();
  // prefix_of only logs its failures, so a draw with an unreadable prefix still returns the bare
  // number.
  return prefix_of(dbs, row, **k, "GetRecID") + std::to_string(*next);
}

}  // namespace

Result<std::string> GetRecID(const core::DbContext& dbs, const std::string& kind) {
  auto r = draw(dbs, kind);
  if (!r.ok()) return logged(dbs, "GetRecID", r.error());
  return r;
}

Result<PrefixAndCounter> GetVexraPrefix(const core::DbContext& dbs, const std::string& kind) {
  auto k = find_kind(kind);
  if (!k.ok()) return logged(dbs, "GetVexraPrefix", k.error());
  auto t = open_vexra_table(dbs, "COUNTERS");
  if (!t.ok()) return logged(dbs, "GetVexraPrefix", t.error());
  auto row = counters_row(*t);
  if (!row.ok()) return logged(dbs, "GetVexraPrefix", row.error());
  // The counter is read without the increment, so it is the last number drawn, and any later draw
  // moves past it.
  auto counter = counter_of(*row, **k);
  if (!counter.ok()) return logged(dbs, "GetVexraPrefix", counter.error());
  return PrefixAndCounter{prefix_of(dbs, *row, **k, "GetVexraPrefix"), *counter};
}

Status SetVexraPrefix(const core::DbContext& dbs, const std::string& kind, const std::string& prefix) {
  // Checked before the kind, so an empty prefix returns success even for an unknown kind.
  if (prefix.empty()) return ok_status();
  auto k = find_kind(kind);
  // An unknown kind and TASK, which has no prefix column, give the same error.
  if (!k.ok() || !(*k)->prefix) {
    return logged(dbs, "SetVexraPrefix", Error(Errc::invalid_argument, "record kind '" + kind + "' has no prefix"));
  }
  auto t = open_vexra_table(dbs, "COUNTERS");
  if (!t.ok()) return logged(dbs, "SetVexraPrefix", t.error());
  // No WHERE clause: the prefix is set on every row of COUNTERS.
  auto n = t->conn().execute("UPDATE " + t->quoted() + " SET " + db::quote_ident((*k)->prefix) + " = ?", {prefix});
  if (!n.ok()) return logged(dbs, "SetVexraPrefix", n.error());
  if (*n == 0) return logged(dbs, "SetVexraPrefix", Error(Errc::not_found, "'COUNTERS' has no row"));
  return ok_status();
}

}  // namespace vexra::store
