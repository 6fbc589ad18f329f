/*
 * Answers questions about tables and columns and changes the schema, on both SQLite and PostgreSQL
 * connections. Lookups go through known(), which ties the connection's KnownTables to a schema
 * version. Anything not yet learnt is fetched with the dialect's sqlite:: or pg:: queries and
 * learnt. The add, rename and resize steps hold a SchemaChange guard, resolve the stored table
 * name and then work inside an immediate transaction. On SQLite, some changes rebuild the table
 * with one column's definition altered.
 */
#include "platform/db/catalog.h"

#include <functional>

#include <fmt/format.h>

#include "platform/db/catalog_engines.h"
#include "platform/db/ddl.h"
#include "platform/text/case.h"

namespace vexra::platform::db {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;
using namespace catalog_detail;

namespace catalog_detail {
// Doubles every embedded double quote, so a"b becomes "a""b".
std::string quote_stored(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}
}  // namespace catalog_detail

namespace {
// Around a change of the schema: what was learnt is asked for anew first (another process
// may have changed it), and dropped by every connection of the process afterwards.
struct SchemaChange {
  // Clearing first makes the checks that follow read fresh catalog rows; the destructor notes the
  // change whether the step succeeded or not.
  explicit SchemaChange(Connection& conn) : conn(conn) { conn.known_tables().forget(); }
  ~SchemaChange() { conn.known_tables().note_schema_change(); }
  SchemaChange(const SchemaChange&) = delete;
  SchemaChange& operator=(const SchemaChange&) = delete;
  Connection& conn;
};

// Rebuilds a SQLite table with the definition of one column changed, values kept.
Status rebuild_changing(Connection& conn, const std::string& table, const std::vector<ColumnInfo>& cols,
                        const std::string& column, const std::function<void(ColumnDef&)>& change) {
  std::vector<ColumnDef> defs;
  std::vector<std::string> sources;
  for (const auto& c : cols) {
    defs.push_back(c.def());
    // Names are compared exactly here, so callers pass the column's stored name.
    if (c.name == column) change(defs.back());
    sources.push_back(c.name);
  }
  // sources lists the old names in column order, so values are copied across even when a column's
  // name changes.
  return sqlite::rebuild(conn, table, defs, sources);
}
}  // namespace

// On SQLite what the connection's KnownTables learnt holds while the schema cookie stands still
// (any change by any connection moves it on). PostgreSQL has no cheap cookie: there it holds
// while the process's schema stamp stands still, which every change of the schema made by
// this process moves on (the catalog's, and any ALTER, DROP or CREATE run on any connection);
// columns changed by another process are seen once this connection rolls back or is opened
// again.
Result<KnownTables*> Catalog::known() {
  KnownTables& known = conn_.known_tables();
  if (conn_.dialect() == Dialect::sqlite) {
    auto version = conn_.query_one("PRAGMA schema_version");
    if (!version) return version.error();
    // With no row returned, the version held is -1.
    known.hold_at_version(*version ? (**version).integer("schema_version") : -1);
  } else {
    known.hold_at_version(process_schema_stamp());
  }
  return &known;
}

// Unlike SchemaChange, this only notes the change and forgets nothing beforehand.
void Catalog::forget() { conn_.known_tables().note_schema_change(); }

Result<std::optional<std::string>> Catalog::find_table(std::string_view table) {
  auto known = this->known();
  if (!known) return known.error();
  // A table already learnt needs no query.
  if (auto stored = (*known)->stored_name(table)) return stored;
  auto found = conn_.dialect() == Dialect::sqlite ? sqlite::find_table(conn_, table) : pg::find_table(conn_, table);
  // Only tables that were found are learnt; a miss is queried again on the next call.
  if (found && *found) (*known)->learn_table(table, **found);
  return found;
}

Result<bool> Catalog::table_exists(std::string_view table) {
  auto t = find_table(table);
  if (!t) return t.error();
  return t->has_value();
}

Result<std::string> Catalog::stored_table(std::string_view table) {
  auto t = find_table(table);
  if (!t) return t.error();
  if (!*t) return Error(Errc::missing_table, fmt::format("'{}': no such table in {}", table, conn_.target()));
  return **t;
}

Result<std::vector<ColumnInfo>> Catalog::columns(std::string_view table) {
  auto known = this->known();
  if (!known) return known.error();
  // The cache is keyed by the name as the caller gave it, both on lookup and on learn.
  if (const auto* cols = (*known)->columns(table)) return *cols;
  auto t = stored_table(table);
  if (!t) return t.error();
  auto cols = conn_.dialect() == Dialect::sqlite ? sqlite::columns(conn_, *t) : pg::columns(conn_, *t);
  if (!cols) return cols.error();
  (*known)->learn_columns(table, *cols);
  return cols;
}

Result<std::optional<ColumnInfo>> Catalog::column(std::string_view table, std::string_view column) {
  auto cols = columns(table);
  if (!cols) return cols.error();
  for (auto& c : *cols) {
    // Column names match ignoring ASCII case; the first match is returned.
    if (ascii_iequals(c.name, column)) return std::optional<ColumnInfo>(std::move(c));
  }
  return std::optional<ColumnInfo>();
}

Result<bool> Catalog::column_exists(std::string_view table, std::string_view column) {
  auto c = this->column(table, column);
  if (!c) return c.error();
  return c->has_value();
}

Result<ColumnInfo> Catalog::existing_column(const std::string& table, std::string_view column) {
  auto c = this->column(table, column);
  if (!c) return c.error();
  if (!*c) return Error(Errc::missing_column, fmt::format("'{}': no such column in table {}", column, table));
  return std::move(**c);
}

Status Catalog::create_table(const TableDef& def) {
  forget();
  return db::create_table(conn_, def);
}

Status Catalog::add_column(std::string_view table, const ColumnDef& column) {
  // The table name is resolved before the transaction; the duplicate check and the ALTER then run
  // inside the same transaction.
  SchemaChange change{conn_};
  auto t = stored_table(table);
  if (!t) return t.error();
  auto tx = Transaction::begin(conn_, TxKind::immediate);
  if (!tx) return tx.error();
  auto exists = column_exists(*t, column.name);
  if (!exists) return exists.error();
  if (*exists) return Error(Errc::duplicate, fmt::format("'{}': column already in table {}", column.name, *t));
  // SQLite cannot give an existing table an autonumber through ALTER, so the request is refused
  // there.
  if (column.type == ColType::autonumber && conn_.dialect() == Dialect::sqlite) {
    return Error(Errc::unsupported, fmt::format("'{}': an autonumber cannot be added to an existing table", column.name));
  }
  VEXRA_TRY(ensure_pg_types(conn_));
  auto r = conn_.execute("ALTER TABLE " + quote_stored(*t) + " ADD COLUMN " + column_sql(conn_.dialect(), column));
  if (!r) return r.error();
  return tx->commit();
}

Status Catalog::rename_column(std::string_view table, std::string_view from, std::string_view to) {
  SchemaChange change{conn_};
  auto t = stored_table(table);
  if (!t) return t.error();
  auto tx = Transaction::begin(conn_, TxKind::immediate);
  if (!tx) return tx.error();
  auto old = existing_column(*t, from);
  if (!old) return old.error();
  // A rename that only changes case skips the clash check, which would otherwise find the column
  // itself.
  if (!ascii_iequals(from, to)) {
    auto taken = column_exists(*t, to);
    if (!taken) return taken.error();
    if (*taken) return Error(Errc::duplicate, fmt::format("'{}': column already in table {}", to, *t));
  }
  if (conn_.dialect() == Dialect::sqlite && old->size > 0) {
    // The length check is named after its column: rebuild so name and check move together.
    auto cols = sqlite::columns(conn_, *t);
    if (!cols) return cols.error();
    VEXRA_TRY(rebuild_changing(conn_, *t, *cols, old->name, [&](ColumnDef& d) { d.name = std::string(to); }));
    return tx->commit();
  }
  // On PostgreSQL the new name is stored upper-cased ("total" becomes "TOTAL"); SQLite keeps the
  // given case.
  std::string new_name = conn_.dialect() == Dialect::postgres ? ascii_upper(to) : std::string(to);
  auto r = conn_.execute(fmt::format("ALTER TABLE {} RENAME COLUMN {} TO {}", quote_stored(*t),
                                     quote_stored(old->name), quote_stored(new_name)));
  if (!r) return r.error();
  // The length check is set again, now under the new column name.
  if (conn_.dialect() == Dialect::postgres && old->size > 0) {
    VEXRA_TRY(pg::set_length_check(conn_, *t, new_name, old->size));
  }
  return tx->commit();
}

Status Catalog::resize_text_column(std::string_view table, std::string_view column, int size) {
  SchemaChange change{conn_};
  // A zero or negative size is refused before any table lookup.
  if (size <= 0) return Error(Errc::invalid_argument, fmt::format("'{}': size {} is not a text size", column, size));
  auto t = stored_table(table);
  if (!t) return t.error();
  auto tx = Transaction::begin(conn_, TxKind::immediate);
  if (!tx) return tx.error();
  auto cols = columns(*t);
  if (!cols) return cols.error();
  const ColumnInfo* target = nullptr;
  for (const auto& c : *cols) {
    if (ascii_iequals(c.name, column)) target = &c;
  }
  if (!target) return Error(Errc::missing_column, fmt::format("'{}': no such column in table {}", column, *t));
  if (target->type != ColType::text && target->type != ColType::memo) {
    return Error(Errc::invalid_argument, fmt::format("'{}': only a text column can be resized", target->name));
  }
  // An unchanged text size needs no work, but the open transaction is still committed.
  if (target->type == ColType::text && target->size == size) return tx->commit();

  // Never cut a value: a column holding longer values keeps its old size.
  auto longest = conn_.query_one(fmt::format("SELECT MAX(LENGTH({})) AS n FROM {}", quote_stored(target->name),
                                             quote_stored(*t)));
  if (!longest) return longest.error();
  std::int64_t n = (*longest)->integer("n");
  // Example: if the longest value is 40 characters, resizing to 30 is refused, while 40 or more
  // goes ahead.
  if (n > size) {
    return Error(Errc::value_too_long, fmt::format("'{}': values of {} characters do not fit in {} (table {})",
                                                   target->name, n, size, *t));
  }
  // PostgreSQL needs only the length check replaced; the column itself stays as it is.
  if (conn_.dialect() == Dialect::postgres) {
    VEXRA_TRY(pg::set_length_check(conn_, *t, target->name, size));
    return tx->commit();
  }
  // On SQLite the table is rebuilt with the column as text of the new size, which also turns a
  // memo column into text.
  VEXRA_TRY(rebuild_changing(conn_, *t, *cols, target->name, [&](ColumnDef& d) {
    d.type = ColType::text;
    d.size = size;
  }));
  return tx->commit();
}

}  // namespace vexra::platform::db
